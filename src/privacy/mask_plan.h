// Which columns a set of --mask rules masks, and how: worked out once per record type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "privacy/mask_rule.h"

namespace tallyscope {

struct CatalogueEntry;

// What masking needs to know of one column.
struct MaskColumn {
    std::string title;
    CallRoleSet roles = 0;  // the roles it plays, whole or in part
    bool personal = false;  // marked personal in its layout
    // Decoded as digits (packed digits, decimal, digit text), so ff1 can take it; a hex code,
    // a time or an address is not.
    bool digits = false;
    std::string decoding;  // its decoding's name, for messages
};

// The columns of a record file type. For block files, a column is described by the first of
// the format's layouts that has a field of its title.
std::vector<MaskColumn> maskColumns(const CatalogueEntry& entry);

struct MaskPlan {
    std::vector<std::optional<MaskMethod>> methods;  // by column; unset: written as it is
    std::vector<std::uint32_t> columns;              // the masked ones, ascending
    std::vector<std::string> titles;                 // by column, for messages
    // The first rule whose method needs a key, for the refusal when there is none.
    std::optional<MaskRule> keyRule;

    bool any() const { return !columns.empty(); }
    bool usesFf1() const;
    bool usesHmac() const;
};

// Applies the rules in order (a later rule overrides an earlier one for the columns both
// name). The message says what is wrong: a target with no column in `typeName`, ff1 on a
// column that is not digits.
std::variant<MaskPlan, std::string> planMask(const std::vector<MaskRule>& rules,
                                             const std::vector<MaskColumn>& columns,
                                             std::string_view typeName);

}  // namespace tallyscope
