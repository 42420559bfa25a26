/*
 * Appends a file name unchanged when its bytes are well-formed UTF-8 and through the GBK
 * conversion otherwise, so a GBK name whose bytes also happen to form valid UTF-8 is kept as it
 * is.
 */
#include "formatters/gbk.h"

namespace tallyscope {

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::size_t length = 0;
        char32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07;
        } else {
            // 80 to BF can only continue a sequence, and C0 and C1 could only start overlong
            // forms.
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end is
        // refused without reading past it.
        if (i + length > n) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            // E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
            point = (point << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (point < least || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

void appendFileNameAsUtf8(std::string_view name, std::string& out) {
    if (isValidUtf8(name)) {
        out.append(name);
    } else {
        appendGbkAsUtf8(name, out);
    }
}

}  // namespace tallyscope
