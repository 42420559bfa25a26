// Writes src/formatters/gbk_table.cpp: the Unicode code point of every GBK byte pair that
// iconv's GBK decodes, 0 for the others.
//   build/bin/tallyscope-gbk-table > src/formatters/gbk_table.cpp
// The tests compare the written table with iconv again, so a change of either shows.
#include <cstdint>
#include <cstdio>

#include "gbk_table/iconv_gbk.h"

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
            const char32_t point = tallyscope::iconv_gbk::decodedPair(converter, lead, trail);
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
