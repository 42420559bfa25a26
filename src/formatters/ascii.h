// Whether a text is plain ASCII, the question every writer asks before converting GBK or
// checking UTF-8: eight bytes at a time, since cells of every row pass here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallyscope {

inline bool isAscii(std::string_view text) {
    std::uint64_t high = 0;  // the top bits of eight bytes at a time
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) {
        high |= static_cast<unsigned char>(text[i]);
    }
    return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace tallyscope
