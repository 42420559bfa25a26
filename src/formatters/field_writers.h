// The field formatters as writers through a plain pointer: each writes its text at `p`, which
// has room for at least the bytes its comment gives, and returns the text's end. The CellText
// formatters (formatters.h) call them, and so does the code the build compiles the built-in
// layouts into, which makes room for a whole row once and then writes every cell unchecked.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "formatters/byte_order.h"
#include "formatters/text_append.h"

namespace tallyscope {

// A call type's name in brackets, padded so that one fixed-size copy writes it.
struct CallTypeText {
    char text[40];
    std::uint8_t length;
};
// By the low 5 bits of a call-type byte, as CallTypeNames.
extern const std::array<CallTypeText, 32> CallTypeTexts;

// Nibble codes of the packed digit strings: 0-9 and 10 give a digit, 11 "*", 12 "#", 13 to 15
// nothing.
inline constexpr std::array<char, 16> kDigitChars = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', '0', '*', '#', 0,   0,   0};

// The four digit packings, each as a table of what one byte gives: up to two characters and
// whether the digit string ends with this byte. One lookup per byte then does the work.
enum class Packing { HighFirst, LowFirst, LowFirstF, HighFirstE };

struct ByteDigits {
    char text[2];
    std::uint8_t count;
    bool ends;
};

constexpr std::array<ByteDigits, 256> packingTable(Packing packing) {
    std::array<ByteDigits, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned high = b >> 4, low = b & 0xF;
        const bool highFirst = packing == Packing::HighFirst || packing == Packing::HighFirstE;
        const unsigned first = highFirst ? high : low;
        const unsigned second = highFirst ? low : high;
        bool takeFirst = true, takeSecond = true, ends = false;
        switch (packing) {
            case Packing::HighFirst:  // a byte with a zero nibble gives nothing and ends
                if (high == 0 || low == 0) {
                    takeFirst = takeSecond = false;
                    ends = true;
                }
                break;
            case Packing::LowFirst:
            case Packing::LowFirstF: {
                const bool f = packing == Packing::LowFirstF;
                if (first == 0 || (f && first == 0xF)) {
                    takeFirst = takeSecond = false;
                    ends = true;
                } else if (second == 0 || (f && second == 0xF)) {
                    takeSecond = false;
                    ends = true;
                }
                break;
            }
            case Packing::HighFirstE:
                if (first == 0xE) {
                    takeFirst = takeSecond = false;
                    ends = true;
                } else if (second == 0xE) {
                    takeSecond = false;
                    ends = true;
                }
                break;
        }
        ByteDigits& entry = table[b];
        if (takeFirst && kDigitChars[first]) {
            entry.text[entry.count++] = kDigitChars[first];
        }
        if (takeSecond && kDigitChars[second]) {
            entry.text[entry.count++] = kDigitChars[second];
        }
        entry.ends = ends;
    }
    return table;
}

template <Packing P>
inline constexpr std::array<ByteDigits, 256> kPackingTable = packingTable(P);

struct PackedText {
    char* end;
    bool ended;  // a byte ended the digit string
};

// The digits of `n` packed bytes, up to where the string ends: room 2 * n.
template <Packing P>
inline PackedText writePackedDigits(const std::uint8_t* bytes, std::size_t n, char* p) {
    for (std::size_t i = 0; i < n; ++i) {
        const ByteDigits& digits = kPackingTable<P>[bytes[i]];
        std::memcpy(p, digits.text, 2);
        p += digits.count;
        if (digits.ends) {
            return {p, true};
        }
    }
    return {p, false};
}

template <Packing P>
inline char* writePacked(const std::uint8_t* bytes, std::size_t n, char* p) {
    return writePackedDigits<P>(bytes, n, p).end;
}

// Each byte's two upper-case hex digits, to be copied as one piece.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    std::array<std::array<char, 2>, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = {kHexDigits[b >> 4], kHexDigits[b & 0xF]};
    }
    return table;
}();

// Room 2 * n.
inline char* writeHexBytes(const std::uint8_t* bytes, std::size_t n, char* p) {
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(p + 2 * i, kHexPairs[bytes[i]].data(), 2);
    }
    return p + 2 * n;
}

// The low `Digits` hex digits of `value`, zero-padded, a byte's pair at a time: room `Digits`.
template <int Digits>
inline char* writeHexDigits(std::uint64_t value, char* p) {
    if constexpr (Digits % 2) {
        *p++ = kHexDigits[(value >> (4 * (Digits - 1))) & 0xF];
    }
    for (int shift = (Digits / 2 - 1) * 8; shift >= 0; shift -= 8) {
        std::memcpy(p, kHexPairs[(value >> shift) & 0xFF].data(), 2);
        p += 2;
    }
    return p;
}

// A value below 1000: room 4 (one 4-byte store, of which at most 3 are kept).
inline char* writeSmallDecimal(unsigned value, char* p) {
    const char* text = kSmallDecimals.text[value];
    std::memcpy(p, text, 4);
    return p + static_cast<unsigned char>(text[3]);
}

// Each byte's bits as eight '0' and '1' characters, most significant first.
inline constexpr std::array<std::array<char, 8>, 256> kBitTexts = [] {
    std::array<std::array<char, 8>, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            table[b][7 - bit] = static_cast<char>('0' + ((b >> bit) & 1));
        }
    }
    return table;
}();

// A value below 100,000: room 6. Above 999 it is the decimal of value / 100 (10 to 999, so
// no leading zero) and two more digits.
inline char* writeDecimalBelow100000(unsigned value, char* p) {
    if (value < 1000) {
        return writeSmallDecimal(value, p);
    }
    p = writeSmallDecimal(value / 100, p);
    std::memcpy(p, digits2(value % 100), 2);
    return p + 2;
}

// Any 32-bit value: room 21. Below 10^9 in two pieces (the part above the last four digits,
// then those four), each without a loop.
inline char* writeDecimal32(std::uint32_t value, char* p) {
    if (value < 100000) {
        return writeDecimalBelow100000(value, p);
    }
    if (value >= 1000000000) {
        return writeDecimal(value, p);
    }
    p = writeDecimalBelow100000(value / 10000, p);
    const unsigned low = value % 10000;
    std::memcpy(p, digits2(low / 100), 2);
    std::memcpy(p + 2, digits2(low % 100), 2);
    return p + 4;
}

inline char* writeDecimal32(std::int32_t value, char* p) {
    if (value < 0) {
        *p++ = '-';
        return writeDecimal32(0u - static_cast<std::uint32_t>(value), p);
    }
    return writeDecimal32(static_cast<std::uint32_t>(value), p);
}

// Room 8.
inline char* writeBits8(std::uint8_t b, char* p) {
    std::memcpy(p, kBitTexts[b].data(), 8);
    return p + 8;
}

// The hex byte, then the call type's name in brackets: room 42.
inline char* writeCallType(std::uint8_t b, char* p) {
    std::memcpy(p, kHexPairs[b].data(), 2);
    const CallTypeText& name = CallTypeTexts[b & 31];
    std::memcpy(p + 2, name.text, sizeof name.text);
    return p + 2 + name.length;
}

// Room 17.
inline char* writeChargeFlags(std::uint8_t b, char* p) {
    if (b & 4) {
        std::memcpy(p, "Charged(", 8);
        p += 8;
    } else {
        std::memcpy(p, "Free(", 5);
        p += 5;
    }
    p = writeBits8(b, p);
    *p++ = ')';
    return p;
}

// A 2-byte word's digits, least significant nibble first, up to a zero nibble: the low byte
// then the high byte, each read as a low-nibble-first packed byte. Room 4.
inline char* writeNibbleWord(unsigned value, char* p) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    return writePacked<Packing::LowFirst>(bytes, 2, p);
}

// Bytes in decimal joined by a separator, as "7-12-31" or "192.168.1.2": room 4 * n.
inline char* writeJoinedBytes(const std::uint8_t* bytes, std::size_t n, char separator, char* p) {
    for (std::size_t i = 0; i < n; ++i) {
        p = writeSmallDecimal(bytes[i], p);
        *p++ = separator;
    }
    return n ? p - 1 : p;  // no separator after the last byte
}

// Bytes 0-3 the high half and 4-7 the low half, each little-endian; signed: room 21.
inline char* writeInt64(const std::uint8_t* bytes, char* p) {
    const std::uint64_t high = readU32Le(bytes);
    const std::uint64_t low = readU32Le(bytes + 4);
    return writeDecimal(static_cast<std::int64_t>(high << 32 | low), p);
}

// Fixed-width text cut at a zero byte, codes 0 to 32 trimmed at both ends: room n.
inline char* writeTrimmedText(const std::uint8_t* bytes, std::size_t n, char* p) {
    std::size_t begin = 0;
    std::size_t end = 0;
    while (end < n && bytes[end] != 0) {
        ++end;
    }
    while (begin < end && bytes[begin] <= 32) {
        ++begin;
    }
    while (end > begin && bytes[end - 1] <= 32) {
        --end;
    }
    std::memcpy(p, bytes + begin, end - begin);
    return p + (end - begin);
}

// The record times of a file fall on few days: the last day's "yyyy-mm-dd " is kept per thread.
struct DayText {
    std::int64_t day = INT64_MIN;
    char text[24] = {};
    std::size_t length = 0;
};
// Makes `text` that of day `days` after 1970-01-01.
void setDayText(DayText& text, std::int64_t days);

// The room writeDateTime() needs: the day's text, and the last ":" is stored, then dropped.
inline constexpr std::size_t kDateTimeRoom = sizeof DayText::text + 9;

// "yyyy-mm-dd hh:mm:ss" for the moment `seconds` after 1970-01-01 00:00:00.
inline char* writeDateTime(std::int64_t seconds, char* p) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    thread_local DayText day;
    if (day.day != days) {
        setDayText(day, days);
    }
    std::memcpy(p, day.text, sizeof day.text);
    p += day.length;
    const auto secondsOfDay = static_cast<unsigned>(rest);
    for (const unsigned part : {secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60}) {
        std::memcpy(p, digits2(part), 2);
        p[2] = ':';
        p += 3;
    }
    return p - 1;  // no ':' after the seconds
}

// 4 bytes of seconds after 2000-01-01 then one byte of hundredths, the count read big-endian
// (and signed) or little-endian (unsigned): room kDateTimeRoom + 5.
inline char* writeTime2000Ms(const std::uint8_t* bytes, bool bigEndian, char* p) {
    constexpr std::int64_t kDays1970To2000 = 10957;
    const std::uint32_t raw = bigEndian ? readU32Be(bytes) : readU32Le(bytes);
    if (raw == 0) {
        return p;
    }
    const std::int64_t seconds =
        bigEndian ? std::int64_t{static_cast<std::int32_t>(raw)} : std::int64_t{raw};
    p = writeDateTime(kDays1970To2000 * 86400 + seconds, p);
    // Hundredths as milliseconds: "." and at least three digits (100 to 255 give four).
    const unsigned milliseconds = bytes[4] * 10u;
    *p++ = '.';
    if (milliseconds >= 1000) {
        *p++ = static_cast<char>('0' + milliseconds / 1000);
    }
    *p++ = static_cast<char>('0' + milliseconds / 100 % 10);
    std::memcpy(p, digits2(milliseconds % 100), 2);
    return p + 2;
}

}  // namespace tallyscope
