// Typed columns for read(typed=True): decimal cells as 64-bit integers with a mask of empty
// cells, date-times as nanoseconds for datetime64, codes (digit strings, hex, addresses) as
// fixed-width bytes, made from the batch's text without one Python object per cell. Every
// other column stays text.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "reader/catalogue.h"

namespace tallyscope::python {

enum class ColumnType : std::uint8_t {
    Text,
    Integer,  // every layout of the type decodes the column as a decimal number
    Time,     // every layout decodes it as a date or date-time
    Code      // every layout decodes it as ASCII of a bounded width: digits, hex, addresses
};

struct ColumnForm {
    ColumnType type = ColumnType::Text;
    std::uint32_t width = 0;  // Code: the most bytes a cell's text takes
};

// Wider codes stay text: a fixed-width array pads every cell to the widest.
inline constexpr std::uint32_t kWidestCode = 64;

// The form of each of `columns` (indices into the entry's titles).
std::vector<ColumnForm> columnForms(const CatalogueEntry& entry,
                                    const std::vector<std::size_t>& columns);

// parseIntegerCell() for a cell of more than 18 digits, where int64 may overflow.
bool parseLongIntegerCell(std::string_view text, std::int64_t& value);

// The integer a decimal cell shows, in `value`; false for an empty cell (or text that is no
// integer). Inline, and without std::optional, which the compiler passed through memory here:
// it runs for most cells of a typed read.
inline bool parseIntegerCell(std::string_view text, std::int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    const char* digits = text.data() + negative;
    const std::size_t count = text.size() - negative;
    if (count - 1 >= 18) {  // none, or too many to add up unchecked
        return parseLongIntegerCell(text, value);
    }
    std::uint64_t magnitude = 0;
    unsigned wrong = 0;  // tested once at the end: the loop then has no branch but its own
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned digit = static_cast<unsigned char>(digits[i]) - unsigned{'0'};
        wrong |= digit > 9 ? 1u : 0u;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return wrong == 0;
}

// parseIntegerCell() for a cell of a buffer that starts at `bufferStart`: a cell of up to 8
// digits that ends 8 bytes or more into the buffer is read as one word (the 8 bytes that end
// where it ends), without a branch per digit.
inline bool parseIntegerCellIn(const char* bufferStart, std::string_view text,
                               std::int64_t& value) {
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;  // eight '0'
    const std::size_t count = text.size();
    if (count - 1 >= 8 || static_cast<std::size_t>(text.data() - bufferStart) + count < 8) {
        return parseIntegerCell(text, value);
    }
    std::uint64_t word;
    std::memcpy(&word, text.data() + count - 8, 8);
    // The bytes before the cell become '0's: leading zeros of its number.
    const std::uint64_t before = count == 8 ? 0 : (std::uint64_t{1} << (8 * (8 - count))) - 1;
    word = (word & ~before) | (kZeros & before);
    // A byte below '0' sets its top bit in the difference, one above '9' in the sum.
    if (((word - kZeros) | (word + 0x4646464646464646ULL)) & 0x8080808080808080ULL) {
        return parseIntegerCell(text, value);  // a sign, or no number
    }
    // Digits to pairs, pairs to eight digits (the first digit is the lowest byte).
    word -= kZeros;
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >>
           32;
    value = static_cast<std::int64_t>(word);
    return true;
}

// Nanoseconds after 1970-01-01 00:00:00 of a "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or
// "yyyy-mm-dd hh:mm:ss.fff" cell, the fraction a count of milliseconds (also four digits, up
// to 2550); nullopt for an empty cell, a date datetime64[ns] cannot hold (before 1678 or after
// 2261), or anything else.
std::optional<std::int64_t> parseTimeCell(std::string_view text);

}  // namespace tallyscope::python
