// iconv's GBK: the reference the GBK table is written from, and that tests check text against.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace tallyscope::iconv_gbk {

// The one character iconv's GBK turns exactly these two bytes into; 0 when there is none.
// `converter` converts from GBK to UTF-32LE.
inline char32_t decodedPair(iconv_t converter, unsigned lead, unsigned trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char32_t out[4];
    char* inPtr = in;
    std::size_t inLeft = sizeof in;
    auto* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const std::size_t done = ::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    const bool one = done != static_cast<std::size_t>(-1) && inLeft == 0 &&
                     sizeof out - outLeft == sizeof(char32_t);
    return one ? out[0] : 0;
}

// True when iconv's GBK converts the whole text, as an XML parser reading it as GBK does.
inline bool decodesWhole(std::string_view text) {
    iconv_t converter = ::iconv_open("UTF-8", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string out(text.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool whole = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft) == 0 && inLeft == 0;
    ::iconv_close(converter);
    return whole;
}

}  // namespace tallyscope::iconv_gbk
