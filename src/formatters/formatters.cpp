#include "formatters/formatters.h"

#include <algorithm>

#include "formatters/civil_time.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

constexpr std::array<char, 16> kDigitChars = {'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', '0', '*', '#', 0,   0,   0};

// Appends DigitChar of a nibble; codes 13 to 15 give nothing.
inline void appendDigit(std::string& out, unsigned nibble) {
    if (char c = kDigitChars[nibble & 0xF]) {
        out.push_back(c);
    }
}

inline std::size_t limit(Bytes field, std::size_t n) { return std::min(field.size(), n); }

constexpr std::int64_t kDays1970To2000 = 10957;
constexpr std::int64_t kDays1970To1994 = 8766;

}  // namespace

std::string_view DigitChar(unsigned code) {
    static constexpr std::string_view kTexts[] = {"0", "1", "2", "3", "4", "5", "6",
                                                  "7", "8", "9", "0", "*", "#"};
    return code < 13 ? kTexts[code] : std::string_view{};
}

void FormatCallType(std::uint8_t b, std::string& out) {
    appendHexByte(out, b);
    out.push_back('(');
    out.append(CallTypeNames[b & 31]);
    out.push_back(')');
}

void FormatChargeFlags(std::uint8_t b, std::string& out) {
    out.append((b & 4) ? "Charged(" : "Free(");
    FormatBits8(b, out);
    out.push_back(')');
}

void FormatBits8(std::uint8_t b, std::string& out) {
    for (int bit = 7; bit >= 0; --bit) {
        out.push_back(((b >> bit) & 1) ? '1' : '0');
    }
}

void FormatNibbleWord(Bytes field, bool networkOrder, std::string& out) {
    if (field.size() < 2) {
        return;
    }
    const unsigned value = readU16(field.data(), Order::Switch, networkOrder);
    for (int i = 0; i < 4; ++i) {
        const unsigned nibble = (value >> (4 * i)) & 0xF;
        if (nibble == 0) {
            break;
        }
        appendDigit(out, nibble);
    }
}

void FormatTime2000Ms(Bytes field, bool networkOrder, std::string& out) {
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
    out.push_back('.');
    appendPadded(out, field[4] * 10u, 3);
}

void FormatTime1994(std::uint32_t seconds, std::string& out) {
    if (seconds == 0) {
        return;
    }
    appendDateTime(out, kDays1970To1994 * 86400 + std::int64_t{seconds});
}

void FormatTriple(Bytes field, std::string& out) {
    for (std::size_t i = 0; i < limit(field, 3); ++i) {
        if (i > 0) {
            out.push_back('-');
        }
        appendByteDecimal(out, field[i]);
    }
}

void FormatIPv4(Bytes field, std::string& out) {
    for (std::size_t i = 0; i < limit(field, 4); ++i) {
        if (i > 0) {
            out.push_back('.');
        }
        appendByteDecimal(out, field[i]);
    }
}

void FormatInt64(Bytes field, std::string& out) {
    if (field.size() < 8) {
        return;
    }
    const std::uint64_t high = readU32Le(field.data());
    const std::uint64_t low = readU32Le(field.data() + 4);
    appendDecimal(out, static_cast<std::int64_t>(high << 32 | low));
}

void TrimTrailingZeroPairs(std::string& out, std::size_t from) {
    while (out.size() >= from + 2 && out[out.size() - 1] == '0' && out[out.size() - 2] == '0') {
        out.resize(out.size() - 2);
    }
}

void FormatLowNibbles(Bytes field, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        appendDecimal(out, unsigned{field[i] & 0xFu});
    }
}

void FormatHexBytes(Bytes field, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        appendHexByte(out, field[i]);
    }
}

void FormatHexBytes0x(Bytes field, std::size_t n, std::string& out) {
    out.append("0x");
    FormatHexBytes(field, n, out);
}

void FormatBcdHighFirst(Bytes field, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        const unsigned high = field[i] >> 4, low = field[i] & 0xF;
        if (high == 0 || low == 0) {
            return;
        }
        appendDigit(out, high);
        appendDigit(out, low);
    }
}

void FormatBcdLowFirst(Bytes field, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        const unsigned high = field[i] >> 4, low = field[i] & 0xF;
        if (low == 0) {
            return;
        }
        appendDigit(out, low);
        if (high == 0) {
            return;
        }
        appendDigit(out, high);
    }
}

void FormatBcdLowFirstF(Bytes field, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        const unsigned high = field[i] >> 4, low = field[i] & 0xF;
        if (low == 0 || low == 0xF) {
            return;
        }
        appendDigit(out, low);
        if (high == 0 || high == 0xF) {
            return;
        }
        appendDigit(out, high);
    }
}

void FormatBcdHighFirstE(Bytes field, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        const unsigned high = field[i] >> 4, low = field[i] & 0xF;
        if (high == 0xE) {
            return;
        }
        appendDigit(out, high);
        if (low == 0xE) {
            return;
        }
        appendDigit(out, low);
    }
}

}  // namespace tallyscope
