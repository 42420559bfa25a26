// The legal bytes of the packed-digit decodings: digits, then the filler nibbles a number may
// end in, then the end mark and what may follow it. A field of nothing but filler is empty.
#pragma once

#include <string_view>

#include "detect/field_check.h"

namespace tallyscope {

inline constexpr std::string_view kBadNibble = "digit nibble 13-15";
inline constexpr std::string_view kAfterEnd = "digits after the end mark";
inline constexpr std::string_view kHiddenDigit = "a digit the end mark hides";
inline constexpr std::string_view kDigitAfterFiller = "a digit after the filler";

// The packed-digit decodings; any other decoding gives a Blank verdict.
FieldCheck checkPackedDigits(Decoding decoding, Bytes field);

// A Lata digit word as the two bytes of its value, least significant first.
FieldCheck checkNibbleWord(std::uint16_t value);

}  // namespace tallyscope
