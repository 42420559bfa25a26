// GBK, the code page of every text a record holds: which bytes are characters (the rule the XML
// writer and the viewer share) and the conversion to UTF-8 of the UTF-8 exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyscope {

constexpr unsigned kGbkFirstLead = 0x81, kGbkLastLead = 0xFE;
constexpr unsigned kGbkFirstTrail = 0x40, kGbkLastTrail = 0xFE;
constexpr std::size_t kGbkLeads = kGbkLastLead - kGbkFirstLead + 1;
constexpr std::size_t kGbkTrails = kGbkLastTrail - kGbkFirstTrail + 1;

// Row (lead - 0x81), column (trail - 0x40): the code point iconv's GBK decodes the pair to, 0
// when it is no character (generated).
extern const std::uint16_t kGbkCodePoints[kGbkLeads][kGbkTrails];

// The Unicode code point of a lead and trail byte, 0 when the pair is no GBK character.
inline std::uint16_t gbkCodePoint(unsigned char lead, unsigned char trail) {
    if (lead < kGbkFirstLead || lead > kGbkLastLead || trail < kGbkFirstTrail ||
        trail > kGbkLastTrail) {
        return 0;
    }
    return kGbkCodePoints[lead - kGbkFirstLead][trail - kGbkFirstTrail];
}

// True when the two bytes are a character of the GBK table.
inline bool isGbkPair(unsigned char lead, unsigned char trail) {
    return gbkCodePoint(lead, trail) != 0;
}

// One unit of GBK text: an ASCII byte, a pair, or bytes that are no character. A lead byte
// followed by a byte of the trail range is one unit (two bytes), valid or not; any other byte
// from 0x80 up is a unit of its own.
struct GbkUnit {
    std::size_t length;
    bool valid;
};

inline GbkUnit gbkUnitAt(const unsigned char* text, std::size_t left) {
    const unsigned char c = text[0];
    if (c < 0x80) {
        return {1, true};
    }
    if (c < kGbkFirstLead || c > kGbkLastLead || left < 2 || text[1] < kGbkFirstTrail ||
        text[1] > kGbkLastTrail || text[1] == 0x7F) {
        return {1, false};
    }
    return {2, isGbkPair(c, text[1])};
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

template <class Text>
void appendUtf8(char32_t point, Text& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        const char bytes[2] = {static_cast<char>(0xC0 | (point >> 6)),
                               static_cast<char>(0x80 | (point & 0x3F))};
        out.append(bytes, 2);
    } else {
        const char bytes[3] = {static_cast<char>(0xE0 | (point >> 12)),
                               static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (point & 0x3F))};
        out.append(bytes, 3);
    }
}

// Appends GBK text as UTF-8 to `out` (a std::string or CellText); each unit that is no
// character becomes one U+FFFD, as the viewer shows it.
template <class Text>
void appendGbkAsUtf8(std::string_view gbk, Text& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t ascii = i;
        while (ascii < n && p[ascii] < 0x80) {
            ++ascii;
        }
        if (ascii > i) {
            out.append(gbk.data() + i, ascii - i);
            i = ascii;
            if (i == n) {
                break;
            }
        }
        const GbkUnit unit = gbkUnitAt(p + i, n - i);
        appendUtf8(unit.valid ? gbkCodePoint(p[i], p[i + 1]) : kReplacementCharacter, out);
        i += unit.length;
    }
}

bool isValidUtf8(std::string_view text);

// A file name in UTF-8: as it is when it is UTF-8 already, else read as GBK.
void appendFileNameAsUtf8(std::string_view name, std::string& out);

}  // namespace tallyscope
