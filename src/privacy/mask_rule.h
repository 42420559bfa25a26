// What --mask asks for: TARGET=METHOD, where TARGET is a column title, a call role (@calling)
// or @numbers, and METHOD one of keep:N, keep-last:N, hmac, ff1 and drop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calls/call.h"

namespace tallyscope {

enum class MaskMethodKind { Keep, KeepLast, Hmac, Ff1, Drop };

struct MaskMethod {
    MaskMethodKind kind = MaskMethodKind::Drop;
    std::size_t count = 0;  // keep and keep-last: the characters kept

    bool needsKey() const { return kind == MaskMethodKind::Hmac || kind == MaskMethodKind::Ff1; }
    bool operator==(const MaskMethod&) const = default;
};

// "keep:4", "keep-last:4", "hmac", "ff1", "drop"; nullopt for anything else.
std::optional<MaskMethod> parseMaskMethod(std::string_view text);
std::string maskMethodName(const MaskMethod& method);

struct MaskRule {
    std::string ruleText;  // as the user wrote it, for messages
    // The target: exactly one of a title, a role, or every number.
    std::string title;
    std::optional<CallRole> role;
    bool numbers = false;
    MaskMethod method;
};

// One --mask value, or the message that says what is wrong with it.
std::variant<MaskRule, std::string> parseMaskRule(std::string_view ruleText);

// The roles @numbers stands for.
inline constexpr CallRoleSet kNumberRoles = roleBit(CallRole::Calling) | roleBit(CallRole::Called) |
                                            roleBit(CallRole::Dialled) |
                                            roleBit(CallRole::Connected);

// "a number hashed without a key can be found by trying every number", with what to do.
std::string missingKeyMessage(const MaskRule& rule);

}  // namespace tallyscope
