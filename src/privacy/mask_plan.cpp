/*
 * Works out which columns a set of mask rules touches and with which method. maskColumns first
 * describes each column of a record type from its layouts; planMask then matches the rules against
 * those descriptions and returns either a plan or the text of an error. Column positions follow
 * the entry's titles throughout, so one index serves the descriptions, the plan's methods and its
 * titles.
 */
#include "privacy/mask_plan.h"

#include <algorithm>

#include "reader/catalogue.h"
#include "records/decodings.h"
#include "records/layout.h"

namespace tallyscope {
namespace {

// Anything not listed counts as not digits, so a new decoding is refused by ff1 until it is added
// here. The answer also decides whether a personal column falls under @numbers.
bool decodesAsDigits(Decoding decoding) {
    switch (decoding) {
        case Decoding::Decimal:
        case Decoding::SignedDecimal:
        case Decoding::Decimal32:
        case Decoding::Int64:
        case Decoding::LowNibbles:
        case Decoding::BcdHighFirst:
        case Decoding::BcdLowFirst:
        case Decoding::BcdLowFirstF:
        case Decoding::BcdHighFirstE:
        case Decoding::NibbleWord:
        case Decoding::Digit:
        case Decoding::ZeroText:  // the text records hold their numbers as digit text
        case Decoding::FieldText:
            return true;
        default:
            return false;
    }
}

// `field` is the index within this layout, which its meanings use too; it need not be the column's
// index in the entry.
void describe(const Layout& layout, std::size_t field, MaskColumn& column) {
    const Field& f = layout.fields()[field];
    column.digits = decodesAsDigits(f.decoding);
    column.decoding = decodingName(f.decoding);
    const ColumnMeanings& meanings = layout.meanings();
    column.personal = meanings.isPersonal(field);
    for (const ColumnRole& role : meanings.roles) {
        if (role.column == field) {
            // Roles accumulate, since one field may play several.
            column.roles |= roleBit(role.role);
        }
    }
}

// A layout keeps its titles as stored; the entry's are trimmed.
std::string_view trimmed(std::string_view title) {
    // Only spaces are cut, and the result is a view into the caller's title, so it must not
    // outlive it. A title of spaces becomes empty.
    while (!title.empty() && title.back() == ' ') {
        title.remove_suffix(1);
    }
    while (!title.empty() && title.front() == ' ') {
        title.remove_prefix(1);
    }
    return title;
}

std::string targetText(const MaskRule& rule) {
    if (rule.numbers) {
        return "@numbers";
    }
    if (rule.role) {
        return "@" + std::string(callRoleName(*rule.role));
    }
    return rule.title;
}

}  // namespace

std::vector<MaskColumn> maskColumns(const CatalogueEntry& entry) {
    // A column that no layout describes keeps the defaults: no roles, not personal, not digits. A
    // rule can still reach it by title, but not with ff1.
    std::vector<MaskColumn> columns(entry.titles.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns[c].title = entry.titles[c];
    }
    std::vector<const Layout*> layouts;
    if (entry.layout) {
        layouts.push_back(entry.layout);
    } else if (entry.blocks) {
        layouts = entry.blocks->layouts();
    }
    for (MaskColumn& column : columns) {
        bool found = false;
        for (const Layout* layout : layouts) {
            // `found` also ends the search in the remaining layouts, so the first match wins: a
            // title in the second and third layouts is described by the second.
            for (std::size_t f = 0; f < layout->fields().size() && !found; ++f) {
                if (trimmed(layout->fields()[f].title) == column.title) {
                    describe(*layout, f, column);
                    found = true;
                }
            }
        }
    }
    return columns;
}

// The methods are dereferenced unchecked, here and in usesHmac. That holds because planMask lists
// in `columns` only those whose method is set.
bool MaskPlan::usesFf1() const {
    return std::any_of(columns.begin(), columns.end(),
                       [&](std::uint32_t c) { return methods[c]->kind == MaskMethodKind::Ff1; });
}

bool MaskPlan::usesHmac() const {
    return std::any_of(columns.begin(), columns.end(),
                       [&](std::uint32_t c) { return methods[c]->kind == MaskMethodKind::Hmac; });
}

std::variant<MaskPlan, std::string> planMask(const std::vector<MaskRule>& rules,
                                             const std::vector<MaskColumn>& columns,
                                             std::string_view typeName) {
    MaskPlan plan;
    plan.methods.resize(columns.size());
    for (const MaskColumn& column : columns) {
        plan.titles.push_back(column.title);
    }
    for (const MaskRule& rule : rules) {
        bool named = false;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const MaskColumn& column = columns[c];
            // @numbers takes columns with a number role, plus personal ones decoded as digits; a
            // personal text column without such a role is passed over. Titles must match exactly.
            const bool matches = rule.numbers ? (column.roles & kNumberRoles) != 0 ||
                                                    (column.personal && column.digits)
                                 : rule.role ? (column.roles & roleBit(*rule.role)) != 0
                                             : column.title == rule.title;
            if (!matches) {
                continue;
            }
            // Checked as each rule is applied, so ff1 on a text column is refused even if a later
            // rule would give that column another method. One unsuitable column among those of
            // @numbers or a role refuses the whole set.
            if (rule.method.kind == MaskMethodKind::Ff1 && !column.digits) {
                return "--mask " + rule.ruleText + ": column " + column.title + " is not digits (" +
                       (column.decoding.empty() ? std::string("text") : column.decoding) +
                       "), which ff1 cannot encrypt; keep:N, keep-last:N, hmac or drop mask it "
                       "whole";
            }
            plan.methods[c] = rule.method;
            named = true;
        }
        // A rule that matches no column is an error, so a mistyped title cannot leave a column
        // unmasked unnoticed.
        if (!named) {
            return "--mask " + rule.ruleText + ": " + std::string(typeName) + " has no " +
                   (rule.numbers ? std::string("number column (no number role, no column marked "
                                               "personal)")
                    : rule.role  ? "column of the role " + targetText(rule)
                                 : "column " + rule.title);
        }
    }
    // Collected after all the rules have run, so only the methods that stand count: with A=hmac
    // then A=drop, column A is listed once and needs no key.
    bool keyed = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (plan.methods[c]) {
            plan.columns.push_back(static_cast<std::uint32_t>(c));
            keyed = keyed || plan.methods[c]->needsKey();
        }
    }
    for (const MaskRule& rule : rules) {
        // Stays unset when no standing method needs a key; otherwise it is the first key-needing
        // rule in the order given.
        if (keyed && rule.method.needsKey() && !plan.keyRule) {
            plan.keyRule = rule;
        }
    }
    return plan;
}

}  // namespace tallyscope
