// The GBK pair table against iconv's GBK, and how text splits into units.
#include "formatters/gbk.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

namespace tallyscope {
namespace {

// True when iconv decodes exactly these two bytes as one character.
bool iconvDecodesPair(iconv_t converter, unsigned lead, unsigned trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char32_t out[4];
    char* inPtr = in;
    std::size_t inLeft = sizeof in;
    auto* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return ::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
           inLeft == 0 && sizeof out - outLeft == sizeof(char32_t);
}

TEST(Gbk, PairTableIsIconvsGbk) {
    iconv_t converter = ::iconv_open("UTF-32LE", "GBK");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    int valid = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const bool expected = iconvDecodesPair(converter, lead, trail);
            ASSERT_EQ(
                isGbkPair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)),
                expected)
                << std::hex << lead << ' ' << trail;
            valid += expected;
        }
    }
    ::iconv_close(converter);
    EXPECT_EQ(valid, 21791);  // GB 13000 in GBK's code space
}

TEST(Gbk, TextSplitsIntoUnits) {
    struct Case {
        std::string bytes;
        std::size_t length;
        bool valid;
    };
    const Case cases[] = {
        {"A", 1, true},         {"\x7F", 1, true},      {"\xB0\xA1", 2, true},
        {"\x81\x40", 2, true},  {"\xA1\x40", 2, false}, {"\xFE\x80", 2, false},
        {"\xB0", 1, false},     {"\xB0\x7F", 1, false}, {"\xB0\x20", 1, false},
        {"\x80\xA1", 1, false}, {"\xFF\xA1", 1, false}, {"\xB0\xFF", 1, false},
    };
    for (const Case& c : cases) {
        const GbkUnit unit =
            gbkUnitAt(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(unit.length, c.length) << c.bytes;
        EXPECT_EQ(unit.valid, c.valid) << c.bytes;
    }
}

}  // namespace
}  // namespace tallyscope
