// The GBK table against iconv's GBK, how text splits into units, and the conversion to UTF-8.
#include "formatters/gbk.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

#include "gbk_table/iconv_gbk.h"

namespace tallyscope {
namespace {

// Goes through every trail byte for each lead from 0x80 up, including leads that can't start a
// pair. The helper's 0 stands for "no character", so the same value checks both the yes-or-no
// answer and the code point.
TEST(Gbk, PairTableIsIconvsGbk) {
    // Naming the byte order keeps iconv from putting a byte order mark before the character.
    iconv_t converter = ::iconv_open("UTF-32LE", "GBK");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    int valid = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const char32_t expected = iconv_gbk::decodedPair(converter, lead, trail);
            const auto l = static_cast<unsigned char>(lead);
            const auto t = static_cast<unsigned char>(trail);
            ASSERT_EQ(isGbkPair(l, t), expected != 0) << std::hex << lead << ' ' << trail;
            ASSERT_EQ(gbkCodePoint(l, t), expected) << std::hex << lead << ' ' << trail;
            valid += expected != 0;
        }
    }
    ::iconv_close(converter);
    // Agreement alone would also hold if both sides knew no pairs, so the number of valid ones is
    // fixed too.
    EXPECT_EQ(valid, 21791);  // GB 13000 in GBK's code space
}

// A unit's length and its validity are separate answers. A1 40 has the form of a pair but no
// character, so it is two bytes and invalid; B0 7F has no possible trail byte, so only the lead is
// taken.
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
        // The size passed is what remains of the text, so a lead byte at the very end gives a unit
        // of one byte.
        const GbkUnit unit =
            gbkUnitAt(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(unit.length, c.length) << c.bytes;
        EXPECT_EQ(unit.valid, c.valid) << c.bytes;
    }
}

// Each invalid unit becomes one U+FFFD, whether it is one byte or two. B1 FF B1 B1 gives two of
// them and then the character, as reading resumes right after each bad byte.
TEST(Gbk, ToUtf8TableOfCases) {
    struct Case {
        std::string gbk;
        std::string utf8;
    };
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    const std::vector<Case> cases = {
        {"", ""},
        {"plain, ASCII\r\n", "plain, ASCII\r\n"},
        {"\xB1\xB1\xBE\xA9\xB5\xE7\xD0\xC5", "北京电信"},
        {"02042288422\xB1\xB1", "02042288422北"},
        {"\xA1\xA1", "\u3000"},
        {"\x81\x40", "\u4E02"},  // the first pair of the table
        {"\xA3\xBA", "："},
        {"\x80", bad},  // not a lead byte
        {"\xFF"
         "a",
         bad + "a"},
        {"\xB1", bad},           // a lead byte cut off at the end
        {"\xB1 x", bad + " x"},  // an ASCII byte after a lead stays itself
        {"\xB1\x7F", bad + "\x7F"},
        {"\xD7\xFA", bad},  // an unassigned pair is one unit
        {"\xD7\xFA \xB1\xB1", bad + " 北"},
        {"\xB1\xFF\xB1\xB1", bad + bad + "北"},  // 0xFF is no trail byte
    };
    for (const Case& c : cases) {
        std::string out;
        appendGbkAsUtf8(c.gbk, out);
        EXPECT_EQ(out, c.utf8) << "GBK bytes " << testing::PrintToString(c.gbk);
        // Bad input must not reach the output as raw bytes.
        EXPECT_TRUE(isValidUtf8(out));
    }
}

TEST(Utf8, Validity) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The rejected texts are a bare continuation byte, overlong forms in two and three bytes, the
    // surrogate U+D800, U+110000 just past the last code point, and a character cut short.
    const std::vector<Case> cases = {
        {"abc", true},
        {"北京", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xB1\xB1", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xE5\x8C", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace tallyscope
