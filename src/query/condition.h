// A filter condition over one column's cell text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/catalogue.h"

namespace tallyscope {

enum class Match : std::uint8_t {
    Equals,
    Contains,
    StartsWith,
    Wildcard,  // the whole cell against a pattern: `*` any run of characters, `?` any one
    Less,      // as numbers in a decimal column, byte by byte otherwise
    Greater,
    Empty,
    OneOf  // the whole cell against each of `values`: any one equal matches
};

struct Condition {
    std::size_t column = 0;
    Match match = Match::Equals;
    bool negated = false;
    bool ignoreCase = false;  // ASCII letters only; cells are GBK text
    std::string value;        // in the cells' encoding (GBK); unused by Empty and OneOf
    std::vector<std::string> values = {};  // OneOf's values, in the cells' encoding
};

// A condition made ready to test cells of one entry.
class CellTest {
  public:
    // Throws std::invalid_argument for a column the entry lacks, or a Less or Greater on a
    // decimal column whose value is not a whole number.
    CellTest(const CatalogueEntry& entry, const Condition& condition);

    std::size_t column() const { return column_; }
    bool matches(std::string_view cell) const { return test(cell) != negated_; }

  private:
    bool test(std::string_view cell) const;

    std::size_t column_;
    Match match_;
    bool negated_;
    bool ignoreCase_;
    bool numeric_ = false;
    std::int64_t number_ = 0;
    std::string value_;
    std::vector<std::string> values_;
};

// The cell as a whole decimal number; nullopt for an empty cell or other text.
std::optional<std::int64_t> cellNumber(std::string_view cell);

// Reads "TITLE=VALUE" and its sister forms: = equals, != differs, *= contains, ^= starts with,
// ~= matches a wildcard pattern, each also with ! before it (!*=, !^=, !~=); < > <= >= compare;
// "TITLE=" is empty and "TITLE!=" not empty. TITLE is a column title of the entry, the longest
// that fits. Throws std::invalid_argument, naming the problem, for text of no such form.
Condition parseCondition(const CatalogueEntry& entry, std::string_view text);

// The column of a title of the entry; nullopt when it has no such column. A title that two
// columns share names the first.
std::optional<std::size_t> findColumn(const CatalogueEntry& entry, std::string_view title);

}  // namespace tallyscope
