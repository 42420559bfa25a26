/*
 * Turns text such as TITLE=VALUE into a Condition and tests cells against it. parseCondition tries
 * the splits of the text into title and operator, resolves titles through findColumn, and yields a
 * column, a Match and a negation flag. CellTest then checks the condition against the entry once
 * and parses a numeric bound up front, so that testing a cell no longer needs the entry. Negation
 * stays out of test() and is applied to its result by matches().
 */
#include "query/condition.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

#include "query/column_kinds.h"
#include "reader/layout_listing.h"

namespace tallyscope {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

bool sameChar(char a, char b, bool ignoreCase) {
    return ignoreCase ? lowerAscii(a) == lowerAscii(b) : a == b;
}

// An empty value is a prefix of every cell. Equals and OneOf reuse this after comparing sizes,
// which makes the prefix the whole cell.
bool startsWith(std::string_view cell, std::string_view value, bool ignoreCase) {
    if (cell.size() < value.size()) {
        return false;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!sameChar(cell[i], value[i], ignoreCase)) {
            return false;
        }
    }
    return true;
}

bool contains(std::string_view cell, std::string_view value, bool ignoreCase) {
    if (!ignoreCase) {
        return cell.find(value) != std::string_view::npos;
    }
    // The bound is a sum because cell.size() - value.size() would wrap around for a value longer
    // than the cell.
    for (std::size_t at = 0; at + value.size() <= cell.size(); ++at) {
        if (startsWith(cell.substr(at), value, true)) {
            return true;
        }
    }
    return false;
}

// `*` matches any run and `?` any one byte. Backtracks only to the last `*`, so the work stays
// proportional to cell length times pattern length.
bool wildcardMatch(std::string_view cell, std::string_view pattern, bool ignoreCase) {
    // With cell "abcbd" and pattern "a*bd", the star is noted at pattern index 1 with resumeAt 1.
    // "b" matches, "c" fails against "d", so the star takes one more byte and the match resumes at
    // cell index 2, then 3, where "bd" fits to the end.
    std::size_t c = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (c < cell.size()) {
        // A `*` in the pattern must not match as a literal, even against a `*` in the cell, or it
        // would lose its meaning as a run.
        if (p < pattern.size() &&
            (pattern[p] == '?' ||
             (pattern[p] != '*' && sameChar(pattern[p], cell[c], ignoreCase)))) {
            ++c;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = c;
        } else if (starAt != std::string_view::npos) {
            // Lets the last star swallow one more byte and retries the pattern after it. resumeAt
            // only grows, so the loop ends.
            p = starAt + 1;
            c = ++resumeAt;
        } else {
            return false;
        }
    }
    // The cell is used up; what remains of the pattern may only be stars, which match the empty
    // run.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

int compareText(std::string_view a, std::string_view b, bool ignoreCase) {
    if (!ignoreCase) {
        return a.compare(b);
    }
    return lowered(a).compare(lowered(b));
}

// One operator as written and the Condition fields it sets. "<=" and ">=" have no Match of their
// own: they are Greater and Less negated.
struct OperatorForm {
    std::string_view text;
    Match match;
    bool negated;
};

// Longest first, so that "!=" is not read as a title ending in "!".
constexpr std::array<OperatorForm, 12> kOperators{{
    {"!*=", Match::Contains, true},
    {"!^=", Match::StartsWith, true},
    {"!~=", Match::Wildcard, true},
    {"*=", Match::Contains, false},
    {"^=", Match::StartsWith, false},
    {"~=", Match::Wildcard, false},
    {"!=", Match::Equals, true},
    {"<=", Match::Greater, true},
    {">=", Match::Less, true},
    {"=", Match::Equals, false},
    {"<", Match::Less, false},
    {">", Match::Greater, false},
}};

std::string_view titleView(const CatalogueEntry& entry, std::size_t column) {
    return entry.titles[column];
}

}  // namespace

std::optional<std::int64_t> cellNumber(std::string_view cell) {
    std::int64_t value = 0;
    const char* end = cell.data() + cell.size();
    const std::from_chars_result result = std::from_chars(cell.data(), end, value);
    // from_chars stops at the first byte that is no digit, so "12a" is caught by the end pointer
    // and a number beyond 64 bits by the error code. A leading minus is accepted, a plus or a
    // space is not.
    if (cell.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

CellTest::CellTest(const CatalogueEntry& entry, const Condition& condition)
    : column_(condition.column),
      match_(condition.match),
      negated_(condition.negated),
      ignoreCase_(condition.ignoreCase),
      value_(condition.value),
      values_(condition.values) {
    // Comes first because titleView indexes the titles unchecked. The message counts columns from
    // 1, as "#N" does.
    if (column_ >= entry.columnCount()) {
        throw std::invalid_argument("no column " + std::to_string(column_ + 1));
    }
    // Only ordering needs the numeric form. The other matches compare text even in a decimal
    // column, so there "007" does not equal "7".
    if ((match_ == Match::Less || match_ == Match::Greater) && isDecimalColumn(entry, column_)) {
        const std::optional<std::int64_t> number = cellNumber(value_);
        if (!number) {
            throw std::invalid_argument("column " + std::string(titleView(entry, column_)) +
                                        " holds numbers, and '" + value_ + "' is not one");
        }
        numeric_ = true;
        number_ = *number;
    }
}

bool CellTest::test(std::string_view cell) const {
    switch (match_) {
        case Match::Equals:
            return cell.size() == value_.size() && startsWith(cell, value_, ignoreCase_);
        case Match::Contains:
            return contains(cell, value_, ignoreCase_);
        case Match::StartsWith:
            return startsWith(cell, value_, ignoreCase_);
        case Match::Wildcard:
            return wildcardMatch(cell, value_, ignoreCase_);
        case Match::Less:
        case Match::Greater: {
            int order = 0;
            // For cell "10" and value "9" the numeric order is 1, while the text order is negative
            // because "1" sorts before "9".
            if (numeric_) {
                const std::optional<std::int64_t> number = cellNumber(cell);
                if (!number) {
                    return false;  // an empty cell is neither less nor greater
                }
                order = *number < number_ ? -1 : (*number > number_ ? 1 : 0);
            } else {
                order = compareText(cell, value_, ignoreCase_);
            }
            return match_ == Match::Less ? order < 0 : order > 0;
        }
        case Match::Empty:
            return cell.empty();
        case Match::OneOf:
            return std::any_of(values_.begin(), values_.end(), [&](const std::string& value) {
                return cell.size() == value.size() && startsWith(cell, value, ignoreCase_);
            });
    }
    return false;
}

std::optional<std::size_t> findColumn(const CatalogueEntry& entry, std::string_view title) {
    for (std::size_t c = 0; c < entry.columnCount(); ++c) {
        // Exact titles are tried before the "@" and "#" forms, so a column really titled "#2" is
        // found by its title and not by its position.
        if (titleView(entry, c) == title) {
            return c;
        }
    }
    // "@calling": the column that plays the role in the entry's layout, when one column holds
    // it whole (a time given in parts has none).
    if (title.size() > 1 && title[0] == '@') {
        if (const auto role = findCallRole(title.substr(1))) {
            for (const ColumnRole& r : titleLayoutOf(entry).meanings().roles) {
                if (r.role == *role && r.part == RolePart::Whole &&
                    r.column < entry.columnCount()) {
                    return r.column;
                }
            }
        }
    }
    // "#N": column N counted from 1, for titles that are not unique.
    if (title.size() > 1 && title[0] == '#') {
        std::size_t number = 0;
        const char* end = title.data() + title.size();
        const auto result = std::from_chars(title.data() + 1, end, number);
        // Requires the digits to fill the rest of the title and the number to be in range: "#3"
        // gives index 2, while "#0" and "#3x" give no column.
        if (result.ec == std::errc() && result.ptr == end && number >= 1 &&
            number <= entry.columnCount()) {
            return number - 1;
        }
    }
    return std::nullopt;
}

Condition parseCondition(const CatalogueEntry& entry, std::string_view text) {
    // The longest title (or "#N") followed by an operator wins, so that titles may hold any
    // character, operator characters included.
    std::optional<Condition> best;
    std::size_t bestTitle = 0;
    // Starts at 1 so that a title has at least one byte. Splits grow, so a later hit replaces an
    // earlier one: with titles "a" and "a=b", the text "a=b=c" first reads as "a" with value
    // "b=c", then as "a=b" with value "c", which stays.
    for (std::size_t split = 1; split < text.size() + 1; ++split) {
        const std::string_view title = text.substr(0, split);
        for (const OperatorForm& form : kOperators) {
            if (text.substr(split).substr(0, form.text.size()) != form.text) {
                continue;
            }
            const std::optional<std::size_t> column = findColumn(entry, title);
            if (!column || split < bestTitle) {
                continue;
            }
            Condition condition;
            condition.column = *column;
            condition.match = form.match;
            condition.negated = form.negated;
            condition.value = std::string(text.substr(split + form.text.size()));
            // The negation set above is kept, so "TITLE!=" becomes a negated Empty, which means
            // not empty.
            if (form.match == Match::Equals && condition.value.empty()) {
                condition.match = Match::Empty;
            }
            best = condition;
            bestTitle = split;
            break;  // the longest operator at this split
        }
    }
    if (!best) {
        throw std::invalid_argument("'" + std::string(text) +
                                    "' is not TITLE=VALUE (or !=, *=, ^=, ~=, <, >, <=, >=) "
                                    "with a column title of this record type");
    }
    return *best;
}

}  // namespace tallyscope
