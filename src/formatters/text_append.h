// Appending numbers to a cell buffer without temporary strings.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace tallyscope {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

template <typename Int>
inline void appendDecimal(std::string& out, Int value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

inline void appendHexByte(std::string& out, std::uint8_t b) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0xF]);
}

// The low `digits` hexadecimal digits of value, zero-padded, upper case.
inline void appendHexDigits(std::string& out, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kHexDigits[(value >> shift) & 0xF]);
    }
}

// Decimal padded with zeros to at least `width` digits.
inline void appendPadded(std::string& out, unsigned value, int width) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (int n = static_cast<int>(result.ptr - buffer); n < width; ++n) {
        out.push_back('0');
    }
    out.append(buffer, result.ptr);
}

}  // namespace tallyscope
