#include "formatters/formatters.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formatters/cell_text.h"
#include "formatters/civil_time.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

constexpr std::array<char, 16> kDigitChars = {'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', '0', '*', '#', 0,   0,   0};

inline std::size_t limit(Bytes field, std::size_t n) {
    return std::min(field.size(), n);
}

constexpr std::int64_t kDays1970To2000 = 10957;
constexpr std::int64_t kDays1970To1994 = 8766;

}  // namespace

std::string_view DigitChar(unsigned code) {
    static constexpr std::string_view kTexts[] = {"0", "1", "2", "3", "4", "5", "6",
                                                  "7", "8", "9", "0", "*", "#"};
    return code < 13 ? kTexts[code] : std::string_view{};
}

void FormatCallType(std::uint8_t b, CellText& out) {
    appendHexByte(out, b);
    out.push_back('(');
    out.append(CallTypeNames[b & 31]);
    out.push_back(')');
}

void FormatChargeFlags(std::uint8_t b, CellText& out) {
    out.append((b & 4) ? "Charged(" : "Free(");
    FormatBits8(b, out);
    out.push_back(')');
}

void FormatBits8(std::uint8_t b, CellText& out) {
    char bits[8];
    for (int bit = 0; bit < 8; ++bit) {
        bits[7 - bit] = static_cast<char>('0' + ((b >> bit) & 1));
    }
    out.append(bits, 8);
}

void FormatNibbleWord(Bytes field, bool networkOrder, CellText& out) {
    if (field.size() < 2) {
        return;
    }
    const unsigned value = readU16(field.data(), Order::Switch, networkOrder);
    char digits[4];
    std::size_t count = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned nibble = (value >> (4 * i)) & 0xF;
        if (nibble == 0) {
            break;
        }
        if (const char c = kDigitChars[nibble]) {
            digits[count++] = c;
        }
    }
    out.append(digits, count);
}

void FormatTime2000Ms(Bytes field, bool networkOrder, CellText& out) {
    if (field.size() < 5) {
        return;
    }
    const std::uint32_t raw = readU32(field.data(), Order::Switch, networkOrder);
    if (raw == 0) {
        return;
    }
    // Network order reads the count signed, machine order unsigned.
    const std::int64_t seconds =
        networkOrder ? std::int64_t{static_cast<std::int32_t>(raw)} : std::int64_t{raw};
    appendDateTime(out, kDays1970To2000 * 86400 + seconds);
    // Hundredths as milliseconds: "." and at least three digits (100 to 255 give four).
    const unsigned milliseconds = field[4] * 10u;
    appendWritten<5>(out, [milliseconds](char* p) {
        *p++ = '.';
        if (milliseconds >= 1000) {
            *p++ = static_cast<char>('0' + milliseconds / 1000);
        }
        *p++ = static_cast<char>('0' + milliseconds / 100 % 10);
        std::memcpy(p, digits2(milliseconds % 100), 2);
        return p + 2;
    });
}

void FormatTime1994(std::uint32_t seconds, CellText& out) {
    if (seconds == 0) {
        return;
    }
    appendDateTime(out, kDays1970To1994 * 86400 + std::int64_t{seconds});
}

namespace {

// Bytes in decimal joined by a separator, as "7-12-31" or "192.168.1.2".
void appendJoinedBytes(Bytes field, std::size_t count, char separator, CellText& out) {
    const std::uint8_t* bytes = field.data();
    const std::size_t n = limit(field, count);
    appendWritten<5 * 4>(out, [bytes, n, separator](char* p) {
        for (std::size_t i = 0; i < n; ++i) {
            const char* text = kSmallDecimals.text[bytes[i]];
            std::memcpy(p, text, 4);
            p += static_cast<unsigned char>(text[3]);
            *p++ = separator;
        }
        return n ? p - 1 : p;  // no separator after the last byte
    });
}

}  // namespace

void FormatTriple(Bytes field, CellText& out) {
    appendJoinedBytes(field, 3, '-', out);
}

void FormatIPv4(Bytes field, CellText& out) {
    appendJoinedBytes(field, 4, '.', out);
}

void FormatInt64(Bytes field, CellText& out) {
    if (field.size() < 8) {
        return;
    }
    const std::uint64_t high = readU32Le(field.data());
    const std::uint64_t low = readU32Le(field.data() + 4);
    appendDecimal(out, static_cast<std::int64_t>(high << 32 | low));
}

void TrimTrailingZeroPairs(CellText& out, std::size_t from) {
    while (out.size() >= from + 2 && out[out.size() - 1] == '0' && out[out.size() - 2] == '0') {
        out.resize(out.size() - 2);
    }
}

void FormatLowNibbles(Bytes field, std::size_t n, CellText& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        appendSmallDecimal(out, field[i] & 0xFu);
    }
}

namespace {

// The digit and hex formatters write through a plain pointer (appendWritten), so the loops stay
// tight. Fields are taken in chunks of kChunk bytes so the room asked for is bounded.
constexpr std::size_t kChunk = 32;

// `perByte(byte, p)` writes at p and returns where it stopped and whether to go on. The loop
// keeps its pointers in locals (captured by value): character stores may alias anything held
// in memory, which would make the compiler reload it after every byte.
template <typename PerByte>
void formatChunked(Bytes field, std::size_t n, CellText& out, PerByte perByte) {
    const std::uint8_t* bytes = field.data();
    const std::size_t count = limit(field, n);
    bool ended = false;
    for (std::size_t first = 0; first < count && !ended; first += kChunk) {
        const std::size_t last = std::min(count, first + kChunk);
        appendWritten<kChunk * 2>(out, [bytes, first, last, perByte, &ended](char* p) {
            bool stop = false;
            for (std::size_t i = first; i < last; ++i) {
                const auto [next, more] = perByte(bytes[i], p);
                p = next;
                if (!more) {
                    stop = true;
                    break;
                }
            }
            ended = stop;
            return p;
        });
    }
}

}  // namespace

void FormatHexBytes(Bytes field, std::size_t n, CellText& out) {
    formatChunked(field, n, out, [](std::uint8_t b, char* p) {
        p[0] = kHexDigits[b >> 4];
        p[1] = kHexDigits[b & 0xF];
        return std::pair{p + 2, true};
    });
}

void FormatHexBytes0x(Bytes field, std::size_t n, CellText& out) {
    out.append("0x");
    FormatHexBytes(field, n, out);
}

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
        for (const auto& [take, nibble] :
             {std::pair{takeFirst, first}, std::pair{takeSecond, second}}) {
            if (take && kDigitChars[nibble]) {
                entry.text[entry.count++] = kDigitChars[nibble];
            }
        }
        entry.ends = ends;
    }
    return table;
}

template <Packing P>
void formatPacked(Bytes field, std::size_t n, CellText& out) {
    static constexpr std::array<ByteDigits, 256> kTable = packingTable(P);
    formatChunked(field, n, out, [](std::uint8_t b, char* p) {
        const ByteDigits& digits = kTable[b];
        p[0] = digits.text[0];
        p[1] = digits.text[1];
        return std::pair{p + digits.count, !digits.ends};
    });
}

void FormatBcdHighFirst(Bytes field, std::size_t n, CellText& out) {
    formatPacked<Packing::HighFirst>(field, n, out);
}

void FormatBcdLowFirst(Bytes field, std::size_t n, CellText& out) {
    formatPacked<Packing::LowFirst>(field, n, out);
}

void FormatBcdLowFirstF(Bytes field, std::size_t n, CellText& out) {
    formatPacked<Packing::LowFirstF>(field, n, out);
}

void FormatBcdHighFirstE(Bytes field, std::size_t n, CellText& out) {
    formatPacked<Packing::HighFirstE>(field, n, out);
}

}  // namespace tallyscope
