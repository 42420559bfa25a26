// The field formatters shared by the record decoders. Each appends its text to `out`: the row's
// one reusable CellText while decoding, or a std::string; both are instantiated.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formatters/byte_order.h"

namespace tallyscope {

// Names of the call types, indexed by the low 5 bits of a call-type byte.
extern const std::array<std::string_view, 32> CallTypeNames;

// Digit codes of the packed digit strings: 0-9 and 10 give a digit, 11 "*", 12 "#", others "".
std::string_view DigitChar(unsigned code);

template <typename Out>
void FormatCallType(std::uint8_t b, Out& out);
template <typename Out>
void FormatChargeFlags(std::uint8_t b, Out& out);
template <typename Out>
void FormatBits8(std::uint8_t b, Out& out);
// A 2-byte field in switch order; digits least significant nibble first, a zero nibble ends.
template <typename Out>
void FormatNibbleWord(Bytes field, bool networkOrder, Out& out);
// 4 bytes of seconds after 2000-01-01 then one byte of hundredths.
template <typename Out>
void FormatTime2000Ms(Bytes field, bool networkOrder, Out& out);
// Seconds after 1994-01-01; 0 gives the empty text.
template <typename Out>
void FormatTime1994(std::uint32_t seconds, Out& out);
template <typename Out>
void FormatTriple(Bytes field, Out& out);
template <typename Out>
void FormatIPv4(Bytes field, Out& out);
// Bytes 0-3 the high half and 4-7 the low half, each in machine order; signed.
template <typename Out>
void FormatInt64(Bytes field, Out& out);
// Removes trailing "00" pairs from the text appended since `from`.
template <typename Out>
void TrimTrailingZeroPairs(Out& out, std::size_t from);

// Formatters over a field and a count n: they read at most n bytes and never past the field.
template <typename Out>
void FormatLowNibbles(Bytes field, std::size_t n, Out& out);
template <typename Out>
void FormatHexBytes(Bytes field, std::size_t n, Out& out);
template <typename Out>
void FormatHexBytes0x(Bytes field, std::size_t n, Out& out);
template <typename Out>
void FormatBcdHighFirst(Bytes field, std::size_t n, Out& out);
template <typename Out>
void FormatBcdLowFirst(Bytes field, std::size_t n, Out& out);
template <typename Out>
void FormatBcdLowFirstF(Bytes field, std::size_t n, Out& out);
template <typename Out>
void FormatBcdHighFirstE(Bytes field, std::size_t n, Out& out);

}  // namespace tallyscope
