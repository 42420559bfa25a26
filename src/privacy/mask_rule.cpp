/*
 * Parses the text of a --mask rule into a target and a method, and turns methods back into text.
 * parseMaskRule splits the text and leaves the method to parseMaskMethod; mistakes come back as a
 * message quoting the rule, not as an exception. Whether the target exists in a record type is not
 * decided here.
 */
#include "privacy/mask_rule.h"

#include <charconv>

#include "privacy/mask_key.h"

namespace tallyscope {
namespace {

std::optional<std::size_t> parseCount(std::string_view text) {
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be a number that fits: "4" passes, while "", "4x", "+4" and an
    // overflowing count fail. Zero is accepted.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return count;
}

}  // namespace

std::optional<MaskMethod> parseMaskMethod(std::string_view text) {
    if (text == "hmac") {
        return MaskMethod{MaskMethodKind::Hmac};
    }
    if (text == "ff1") {
        return MaskMethod{MaskMethodKind::Ff1};
    }
    if (text == "drop") {
        return MaskMethod{MaskMethodKind::Drop};
    }
    for (const auto& [prefix, kind] :
         {std::pair{std::string_view("keep:"), MaskMethodKind::Keep},
          std::pair{std::string_view("keep-last:"), MaskMethodKind::KeepLast}}) {
        // The order of the prefixes does not matter, since "keep-last:4" does not start with
        // "keep:". A bad count falls through to the unknown-method result.
        if (text.starts_with(prefix)) {
            if (const auto count = parseCount(text.substr(prefix.size()))) {
                return MaskMethod{kind, *count};
            }
        }
    }
    return std::nullopt;
}

// The result parses back to the same method, though not always to the same spelling: "keep:04"
// comes out as "keep:4".
std::string maskMethodName(const MaskMethod& method) {
    switch (method.kind) {
        case MaskMethodKind::Keep:
            return "keep:" + std::to_string(method.count);
        case MaskMethodKind::KeepLast:
            return "keep-last:" + std::to_string(method.count);
        case MaskMethodKind::Hmac:
            return "hmac";
        case MaskMethodKind::Ff1:
            return "ff1";
        case MaskMethodKind::Drop:
            return "drop";
    }
    return "drop";
}

std::variant<MaskRule, std::string> parseMaskRule(std::string_view ruleText) {
    // The last '=' splits the rule, because a title may contain one and no method does: "A=B=hmac"
    // targets the title "A=B".
    const std::size_t equals = ruleText.rfind('=');
    if (equals == std::string_view::npos || equals == 0) {
        return "--mask takes TARGET=METHOD (a title, @ROLE or @numbers, then keep:N, "
               "keep-last:N, hmac, ff1 or drop), not '" +
               std::string(ruleText) + "'";
    }
    MaskRule rule;
    rule.ruleText = ruleText;
    const std::string_view target = ruleText.substr(0, equals);
    const std::string_view method = ruleText.substr(equals + 1);
    const auto parsed = parseMaskMethod(method);
    if (!parsed) {
        return "--mask " + std::string(ruleText) + ": unknown method '" + std::string(method) +
               "' (keep:N, keep-last:N, hmac, ff1 or drop)";
    }
    rule.method = *parsed;
    // Tested before the roles, so @numbers is never looked up as one. A title that itself begins
    // with '@' cannot be named as a target.
    if (target == "@numbers") {
        rule.numbers = true;
    } else if (target.starts_with('@')) {
        rule.role = findCallRole(target.substr(1));
        if (!rule.role) {
            return "--mask " + std::string(ruleText) + ": unknown role '" + std::string(target) +
                   "'";
        }
    } else {
        // Kept exactly as typed, spaces included, for planMask's exact comparison.
        rule.title = target;
    }
    return rule;
}

std::string missingKeyMessage(const MaskRule& rule) {
    return "--mask " + rule.ruleText + " needs a key (--key-file FILE or " +
           std::string(kMaskKeyVariable) +
           "; 'tallyscope-cli mask-key -o FILE' makes one): a number hashed without a key can "
           "be found by trying every number";
}

}  // namespace tallyscope
