// Writes src/formatters/gbk_table.cpp: the Unicode code point of every GBK byte pair that
// iconv's GBK decodes, 0 for the others.
//   build/bin/tallyscope-gbk-table > src/formatters/gbk_table.cpp
// The tests compare the written table with iconv again, so a change of either shows.
#include <iconv.h>

#include <cstdint>
#include <cstdio>

namespace {

// The one character iconv's GBK turns exactly these two bytes into; 0 when there is none.
char32_t decodedCharacter(iconv_t converter, unsigned lead, unsigned trail) {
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

}  // namespace

int main() {
    iconv_t converter = ::iconv_open("UTF-32LE", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open GBK");
        return 1;
    }
    std::puts("// Written by tools/gbk_table/make_gbk_table.cpp from iconv's GBK; do not edit.");
    std::puts("#include \"formatters/gbk.h\"\n");
    std::puts("namespace tallyscope {\n");
    std::puts("const std::uint16_t kGbkCodePoints[kGbkLeads][kGbkTrails] = {");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        std::printf("    {  // %02X\n", lead);
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char32_t point = decodedCharacter(converter, lead, trail);
            if (point > 0xFFFF) {
                std::fprintf(stderr, "%02X %02X decodes past the BMP\n", lead, trail);
                return 1;
            }
            const bool lineStart = (trail - 0x40) % 12 == 0;
            const bool lineEnd = (trail - 0x40) % 12 == 11 || trail == 0xFE;
            std::printf("%s0x%04X,%s", lineStart ? "        " : " ", static_cast<unsigned>(point),
                        lineEnd ? "\n" : "");
        }
        std::puts("    },");
    }
    std::puts("};\n");
    std::puts("}  // namespace tallyscope");
    ::iconv_close(converter);
    return 0;
}
