// Appending numbers to a cell buffer without temporary strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace tallyscope {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

template <typename Out>
inline void appendHexByte(Out& out, std::uint8_t b) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0xF]);
}

// The low `digits` hexadecimal digits of value, zero-padded, upper case.
template <typename Out>
inline void appendHexDigits(Out& out, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kHexDigits[(value >> shift) & 0xF]);
    }
}

// Lets `write(char* p) -> char*` put at most `Room` characters at the end of `out`: straight
// into a CellText, through a local array for a std::string.
template <std::size_t Room, typename Out, typename Write>
inline void appendWritten(Out& out, Write write) {
    if constexpr (requires { out.tail(Room); }) {
        out.setEnd(write(out.tail(Room)));
    } else {
        char buffer[Room];
        const char* end = write(buffer);
        out.append(buffer, static_cast<std::size_t>(end - buffer));
    }
}

// Copies `n` characters as a few fixed-size moves where n is at most 16 (most cell texts), the
// library's copy for longer texts: no call for a short text, and no byte outside either range
// touched.
inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    } else {
        std::memcpy(to, from, n);
    }
}

// "00" to "99", two characters per value, so two digits are written at once.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of a value below 100, to be copied as one piece. The argument is pointer-size,
// for which GCC makes slightly better code (as fmt notes).
inline const char* digits2(std::size_t value) {
    return &kDigitPairs[2 * value];
}

inline unsigned decimalDigits(std::uint64_t value) {
    unsigned digits = 1;
    while (value >= 100) {
        value /= 100;
        digits += 2;
    }
    return digits + (value >= 10);
}

// The decimal of any integer, two digits at a time from the end (as fmt does), written at p:
// room 20, and 1 more for the sign. The digits are made in a local buffer and copied with one
// fixed-size copy, so no digit count is needed first.
template <typename Int>
inline char* writeDecimal(Int value, char* p) {
    using Unsigned = std::make_unsigned_t<Int>;
    std::uint64_t magnitude = Unsigned(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = Unsigned(Unsigned(0) - Unsigned(value));
    }
    constexpr std::size_t kMost = 20;  // digits of 2^64 - 1
    char digits[2 * kMost];            // written back from digits + kMost
    char* const end = digits + kMost;
    char* q = end;
    while (magnitude >= 100) {
        const auto pair = static_cast<unsigned>(magnitude % 100);
        magnitude /= 100;
        q -= 2;
        std::memcpy(q, digits2(pair), 2);
    }
    if (magnitude >= 10) {
        q -= 2;
        std::memcpy(q, digits2(magnitude), 2);
    } else {
        *--q = static_cast<char>('0' + magnitude);
    }
    std::memcpy(p, q, kMost);  // q + kMost lies inside digits
    return p + (end - q);
}

template <typename Out, typename Int>
inline void appendDecimal(Out& out, Int value) {
    appendWritten<24>(out, [value](char* p) { return writeDecimal(value, p); });
}

// Two decimal digits of a value below 100.
template <typename Out>
inline void appendTwoDigits(Out& out, unsigned value) {
    out.append(digits2(value), 2);
}

// "0" to "999" in four bytes each, the last byte the length: numbers below 1000 are the commonest
// in a record, and one store writes them.
struct SmallDecimals {
    char text[1000][4];
    constexpr SmallDecimals() : text() {
        for (unsigned v = 0; v < 1000; ++v) {
            unsigned n = 0;
            if (v >= 100) {
                text[v][n++] = static_cast<char>('0' + v / 100);
            }
            if (v >= 10) {
                text[v][n++] = static_cast<char>('0' + v / 10 % 10);
            }
            text[v][n++] = static_cast<char>('0' + v % 10);
            text[v][3] = static_cast<char>(n);
        }
    }
};
inline constexpr SmallDecimals kSmallDecimals{};

// The decimal of a value below 1000 (a byte, a trunk number, a code).
template <typename Out>
inline void appendSmallDecimal(Out& out, unsigned value) {
    const char* text = kSmallDecimals.text[value];
    if constexpr (requires { out.appendUpTo4(text, 0); }) {
        out.appendUpTo4(text, static_cast<unsigned char>(text[3]));
    } else {
        out.append(text, static_cast<unsigned char>(text[3]));
    }
}

// Decimal padded with zeros to at least `width` digits.
template <typename Out>
inline void appendPadded(Out& out, unsigned value, int width) {
    for (int n = static_cast<int>(decimalDigits(value)); n < width; ++n) {
        out.push_back('0');
    }
    appendDecimal(out, value);
}

}  // namespace tallyscope
