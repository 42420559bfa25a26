// The field formatters shared by the record decoders. Each appends its text to `out`, the row's
// one reusable cell buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "formatters/byte_order.h"
#include "formatters/cell_text.h"

namespace tallyscope {

// Names of the call types, indexed by the low 5 bits of a call-type byte.
extern const std::array<std::string_view, 32> CallTypeNames;

// Digit codes of the packed digit strings: 0-9 and 10 give a digit, 11 "*", 12 "#", others "".
std::string_view DigitChar(unsigned code);

void FormatCallType(std::uint8_t b, CellText& out);
void FormatChargeFlags(std::uint8_t b, CellText& out);
void FormatBits8(std::uint8_t b, CellText& out);
// A 2-byte field in switch order; digits least significant nibble first, a zero nibble ends.
void FormatNibbleWord(Bytes field, bool networkOrder, CellText& out);
// 4 bytes of seconds after 2000-01-01 then one byte of hundredths.
void FormatTime2000Ms(Bytes field, bool networkOrder, CellText& out);
// Seconds after 1994-01-01; 0 gives the empty text.
void FormatTime1994(std::uint32_t seconds, CellText& out);
void FormatTriple(Bytes field, CellText& out);
void FormatIPv4(Bytes field, CellText& out);
// Bytes 0-3 the high half and 4-7 the low half, each in machine order; signed.
void FormatInt64(Bytes field, CellText& out);
// Removes trailing "00" pairs from the text appended since `from`.
void TrimTrailingZeroPairs(CellText& out, std::size_t from);

// Formatters over a field and a count n: they read at most n bytes and never past the field.
void FormatLowNibbles(Bytes field, std::size_t n, CellText& out);
void FormatHexBytes(Bytes field, std::size_t n, CellText& out);
void FormatHexBytes0x(Bytes field, std::size_t n, CellText& out);
void FormatBcdHighFirst(Bytes field, std::size_t n, CellText& out);
void FormatBcdLowFirst(Bytes field, std::size_t n, CellText& out);
void FormatBcdLowFirstF(Bytes field, std::size_t n, CellText& out);
void FormatBcdHighFirstE(Bytes field, std::size_t n, CellText& out);

}  // namespace tallyscope
