// Element names from titles (declared in column_names.h): XML's rules for the characters of a
// name, on the code points the title's bytes stand for.
#include "export/column_names.h"
#include "formatters/gbk.h"

namespace tallyscope {
namespace {

constexpr char32_t kNoCharacter = 0xFFFFFFFF;
// A byte that is no UTF-8 in a title taken as UTF-8: a GBK title given as it stands, whose
// bytes pass as they always have.
constexpr char32_t kForeignByte = 0xFFFFFFFE;

// A character of a title: its code point (kNoCharacter for bytes that are none) and bytes.
struct TitleCharacter {
    char32_t point;
    std::size_t length;
};

TitleCharacter utf8CharacterAt(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > left) {
        return {kForeignByte, 1};
    }
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return {kForeignByte, 1};
        }
        point = (point << 6) | (p[i] & 0x3F);
    }
    return {point, length};
}

TitleCharacter gbkCharacterAt(const unsigned char* p, std::size_t left) {
    const GbkUnit unit = gbkUnitAt(p, left);
    if (!unit.valid) {
        return {kNoCharacter, unit.length};
    }
    return {static_cast<char32_t>(unit.length == 1 ? p[0] : gbkCodePoint(p[0], p[1])), unit.length};
}

// XML 1.0's NameStartChar and NameChar, less the colon, which namespaces keep for themselves.
bool isNameStart(char32_t c) {
    return c == kForeignByte || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCharacter(char32_t c) {
    return isNameStart(c) || c == kForeignByte || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
           c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

template <typename CharacterAt>
std::string elementName(std::string_view title, CharacterAt characterAt) {
    const std::size_t bodyEnd = title.find_last_not_of(' ') + 1;  // npos + 1 == 0: all blank
    const auto* p = reinterpret_cast<const unsigned char*>(title.data());
    std::string name;
    name.reserve(title.size() + 1);
    bool startsName = false;
    for (std::size_t i = 0; i < bodyEnd;) {
        const TitleCharacter c = characterAt(p + i, title.size() - i);
        if (c.point != kNoCharacter && isNameCharacter(c.point)) {
            startsName = startsName || (i == 0 && isNameStart(c.point));
            name.append(title.substr(i, c.length));
        } else {
            startsName = startsName || i == 0;  // "_"
            name += '_';
        }
        i += c.length;
    }
    if (!startsName) {
        name.insert(0, 1, '_');
    }
    name.append(title.substr(bodyEnd));  // blanks after a name are allowed in tags
    return name;
}

}  // namespace

std::string xmlElementName(std::string_view title) {
    return elementName(title, utf8CharacterAt);
}

std::string gbkXmlElementName(std::string_view title) {
    return elementName(title, gbkCharacterAt);
}

}  // namespace tallyscope
