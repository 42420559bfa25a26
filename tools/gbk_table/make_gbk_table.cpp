// Writes src/formatters/gbk_table.cpp: which GBK byte pairs iconv's GBK decodes, one bit each.
//   build/bin/tallyscope-gbk-table > src/formatters/gbk_table.cpp
// The tests compare the written table with iconv again, so a change of either shows.
#include <iconv.h>

#include <cstdint>
#include <cstdio>

namespace {

// True when iconv's GBK turns exactly these two bytes into one character.
bool decodesAsOneCharacter(iconv_t converter, unsigned lead, unsigned trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char32_t out[4];
    char* inPtr = in;
    std::size_t inLeft = sizeof in;
    auto* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const std::size_t done = ::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    return done != static_cast<std::size_t>(-1) && inLeft == 0 &&
           sizeof out - outLeft == sizeof(char32_t);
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
    std::puts("const std::uint64_t kGbkPairs[kGbkLeads][kGbkTrailWords] = {");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        std::uint64_t words[3] = {};
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (decodesAsOneCharacter(converter, lead, trail)) {
                const unsigned bit = trail - 0x40;
                words[bit / 64] |= std::uint64_t{1} << (bit % 64);
            }
        }
        std::printf("    {0x%016llxu, 0x%016llxu, 0x%016llxu},  // %02X\n",
                    static_cast<unsigned long long>(words[0]),
                    static_cast<unsigned long long>(words[1]),
                    static_cast<unsigned long long>(words[2]), lead);
    }
    std::puts("};\n");
    std::puts("}  // namespace tallyscope");
    ::iconv_close(converter);
    return 0;
}
