/*
 * Compares what the cell formatters and the calendar functions give with literal texts and
 * numbers. The formatters write into a CellText, so the helpers and table loops start with an
 * empty one, run one formatter on it and read the text back; byte input is wrapped in a Bytes made
 * from a vector that the caller still holds. The last test has no literals: it sets two ways of
 * writing a date against each other over long runs of days.
 */
#include "formatters/formatters.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

using ByteList = std::vector<std::uint8_t>;

// The Bytes is made from the vector's pointer and length, so callers keep the vector alive until
// the formatter has returned.
Bytes view(const ByteList& bytes) {
    return Bytes(bytes.data(), bytes.size());
}

// Takes a callable so that formatters with different parameters share one path: the lambda binds
// the value and gets the empty CellText to write to.
template <typename F>
std::string text(F&& format) {
    CellText out;
    format(out);
    return out.str();
}

TEST(DigitChar, MapsDigitCodes) {
    EXPECT_EQ(DigitChar(0), "0");
    EXPECT_EQ(DigitChar(9), "9");
    // Code 10 also gives "0". In packed numbers a zero digit can thus be stored as 10, while a
    // nibble of 0 is free to mark the end.
    EXPECT_EQ(DigitChar(10), "0");
    EXPECT_EQ(DigitChar(11), "*");
    EXPECT_EQ(DigitChar(12), "#");
    EXPECT_EQ(DigitChar(13), "");
    EXPECT_EQ(DigitChar(255), "");
}

TEST(ByteFormatters, CallTypeChargeFlagsAndBits) {
    EXPECT_EQ(text([](auto& o) { FormatCallType(0x21, o); }), "21(Local City Call)");
    // A code without a name keeps its hex digits and shows empty parentheses.
    EXPECT_EQ(text([](auto& o) { FormatCallType(0x35, o); }), "35()");
    EXPECT_EQ(text([](auto& o) { FormatCallType(0x0F, o); }), "0F(Intellect Call)");
    EXPECT_EQ(text([](auto& o) { FormatChargeFlags(0x04, o); }), "Charged(00000100)");
    // 0xFB has every bit set except the one in 0x04, and is still "Free": that single bit decides
    // the word.
    EXPECT_EQ(text([](auto& o) { FormatChargeFlags(0xFB, o); }), "Free(11111011)");
    EXPECT_EQ(text([](auto& o) { FormatBits8(0x05, o); }), "00000101");
}

// One row of the table below. The function pointer fixes the signature shared by these formatters;
// n counts bytes, not digits, as two bytes with n = 2 give "1234".
struct FieldCase {
    const char* name;
    void (*format)(Bytes, std::size_t, CellText&);
    ByteList bytes;
    std::size_t n;
    const char* expected;
};

TEST(FieldFormatters, TableOfCases) {
    // High first reads 13 57 9F 00 as 1,3,5,7,9, skips F and ends at the zero. Low first reads 21
    // 40 55 as 1,2 and ends at the low zero of 0x40. In the F form a low F ends the number; in the
    // E form E ends it and zero is a digit, so 10 2E gives "102".
    const std::vector<FieldCase> cases = {
        {"low nibbles", FormatLowNibbles, {0x31, 0x32, 0x3A}, 3, "1210"},
        {"low nibbles stop at n", FormatLowNibbles, {0x31, 0x32, 0x3A}, 2, "12"},
        {"hex bytes", FormatHexBytes, {0x0A, 0xFF}, 2, "0AFF"},
        {"hex bytes 0x", FormatHexBytes0x, {0x0A, 0xFF}, 2, "0x0AFF"},
        {"hex bytes 0x of nothing", FormatHexBytes0x, {}, 0, "0x"},
        {"bcd high first", FormatBcdHighFirst, {0x13, 0x57, 0x9F, 0x00}, 4, "13579"},
        {"bcd high first zero high", FormatBcdHighFirst, {0x05}, 1, ""},
        {"bcd high first codes", FormatBcdHighFirst, {0xAB, 0xC1}, 2, "0*#1"},
        {"bcd low first", FormatBcdLowFirst, {0x31, 0x75, 0x09}, 3, "13579"},
        {"bcd low first zero low ends", FormatBcdLowFirst, {0x21, 0x40, 0x55}, 3, "12"},
        {"bcd low first 13-15 skipped", FormatBcdLowFirst, {0xD1, 0x2F}, 2, "12"},
        {"bcd low first F", FormatBcdLowFirstF, {0x31, 0xF5}, 2, "135"},
        {"bcd low first F low F ends", FormatBcdLowFirstF, {0x21, 0x3F, 0x55}, 3, "12"},
        {"bcd high first E", FormatBcdHighFirstE, {0x10, 0x2E}, 2, "102"},
        {"bcd high first E leading E", FormatBcdHighFirstE, {0xE0}, 1, ""},
        {"bcd high first E zero low", FormatBcdHighFirstE, {0x0E}, 1, "0"},
        {"field ends first", FormatBcdLowFirst, {0x21, 0x43}, 2, "1234"},
        {"n beyond field", FormatBcdLowFirst, {0x21}, 8, "12"},
    };
    for (const FieldCase& c : cases) {
        CellText out;
        // n may be larger than the field: one byte with n = 8 must give just its two digits.
        c.format(view(c.bytes), c.n, out);
        EXPECT_EQ(out.view(), c.expected) << c.name;
    }
}

TEST(NibbleWord, FollowsByteOrder) {
    auto word = [](ByteList bytes, bool network) {
        CellText out;
        FormatNibbleWord(view(bytes), network, out);
        return out.str();
    };
    // In network order the bytes make 0x2143, written from the lowest nibble up as 3,4,1,2. In the
    // other order they make 0x4321, hence "1234".
    EXPECT_EQ(word({0x21, 0x43}, true), "3412");
    EXPECT_EQ(word({0x21, 0x43}, false), "1234");
    EXPECT_EQ(word({0x00, 0x5B}, true), "*5");
    EXPECT_EQ(word({0x00, 0x00}, true), "");
    EXPECT_EQ(word({0x50, 0x00}, true), "");  // the lowest nibble is zero
}

TEST(Times, Time2000Ms) {
    auto time = [](ByteList bytes, bool network) {
        CellText out;
        FormatTime2000Ms(view(bytes), network, out);
        return out.str();
    };
    // Four bytes hold seconds from 2000-01-01 and the fifth counts hundredths: 0x3C is 60 seconds,
    // 5 becomes .050.
    EXPECT_EQ(time({0x00, 0x00, 0x00, 0x3C, 0x05}, true), "2000-01-01 00:01:00.050");
    // Zero seconds means no time, whatever the fifth byte holds.
    EXPECT_EQ(time({0x00, 0x00, 0x00, 0x00, 0x63}, true), "");
    // The network form reads the seconds as signed, so all ones is -1, a second before 2000. The
    // other form reads the same bytes as unsigned and lands in 2136.
    EXPECT_EQ(time({0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true), "1999-12-31 23:59:59.000");
    EXPECT_EQ(time({0xFF, 0xFF, 0xFF, 0xFF, 0x00}, false), "2136-02-07 06:28:15.000");
    // 255 hundredths are 2550 milliseconds, written as they are and not carried into the seconds.
    EXPECT_EQ(time({0x3C, 0x00, 0x00, 0x00, 0xFF}, false), "2000-01-01 00:01:00.2550");
    EXPECT_EQ(time({0x80, 0x00, 0x00, 0x00, 0x00}, true), "1931-12-13 20:45:52.000");
}

TEST(Times, Time1994) {
    auto time = [](std::uint32_t s) { return text([s](auto& o) { FormatTime1994(s, o); }); };
    EXPECT_EQ(time(86400), "1994-01-02 00:00:00");
    EXPECT_EQ(time(0), "");
    EXPECT_EQ(time(0xFFFFFFFF), "2130-02-07 06:28:15");
}

TEST(DottedForms, TripleIPv4Int64) {
    auto run = [](void (*f)(Bytes, CellText&), ByteList bytes) {
        CellText out;
        f(view(bytes), out);
        return out.str();
    };
    EXPECT_EQ(run(FormatTriple, {0x07, 0x0C, 0x1F}), "7-12-31");
    EXPECT_EQ(run(FormatIPv4, {0xC0, 0xA8, 0x01, 0x02}), "192.168.1.2");
    // Two little-endian 32-bit words, the high one first: 1 * 2^32 + 2 = 4294967298.
    EXPECT_EQ(run(FormatInt64, {0x01, 0, 0, 0, 0x02, 0, 0, 0}), "4294967298");
    EXPECT_EQ(run(FormatInt64, {0, 0, 0, 0, 0, 0, 0, 0}), "0");
    EXPECT_EQ(run(FormatInt64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-1");
}

TEST(TrimTrailingZeroPairs, RemovesWholePairs) {
    // Pairs are taken from the end: "1000" loses one and keeps "10", "100" keeps "1", and a lone
    // "0" is no pair.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12340000", "1234"}, {"1000", "10"}, {"100", "1"}, {"00", ""}, {"0", "0"}, {"0x", "0x"}};
    for (const auto& [input, expected] : cases) {
        CellText out;
        out.append("prefix," + input);
        // 7 is the length of "prefix,", where the text to trim begins.
        TrimTrailingZeroPairs(out, 7);
        EXPECT_EQ(out.view(), "prefix," + expected) << input;
    }
}

TEST(CivilTime, DatesRoundTripAndParse) {
    EXPECT_EQ(daysFromCivil({1970, 1, 1}), 0);
    // 30 years of 365 days plus the 7 leap days from 1972 to 1996.
    EXPECT_EQ(daysFromCivil({2000, 1, 1}), 10957);
    EXPECT_EQ(civilFromDays(daysFromCivil({2024, 2, 29})), (CivilDate{2024, 2, 29}));
    EXPECT_EQ(dayOfYear({2023, 3, 1}), 60u);
    EXPECT_EQ(dayOfYear({2024, 12, 31}), 366u);
    CivilDate date;
    EXPECT_TRUE(parseCivilDate("2023-05-02", date));
    EXPECT_EQ(date, (CivilDate{2023, 5, 2}));
    // Well formed, but no such day; the next one fails on its form, a month of one digit.
    EXPECT_FALSE(parseCivilDate("2023-02-30", date));
    EXPECT_FALSE(parseCivilDate("2023-5-02", date));
    EXPECT_FALSE(parseCivilDate("abcd-ef-gh", date));
}

// Date-times write the day's text their own way for years 0 to 9999: it must be the date's.
TEST(CivilTime, DateTimesGiveTheDateOfTheirDay) {
    std::vector<std::int64_t> days;
    for (std::int64_t d = -719540; d <= -719400;
         ++d) {  // about 0000-03-01, where the fast way starts
        days.push_back(d);
    }
    for (std::int64_t d = -400; d <= 60000; ++d) {  // 1968 to 2134, every day
        days.push_back(d);
    }
    for (std::int64_t d = 2932880; d <= 2932910; ++d) {  // about 9999-12-31, where it ends
        days.push_back(d);
    }
    for (const std::int64_t d : days) {
        CellText expected;
        appendDate(expected, civilFromDays(d));
        expected.append(" 00:00:59");
        CellText actual;
        // For days before 1970 the division must round down: day -1 is second -86341, which plain
        // integer division would put in day 0.
        appendDateTime(actual, d * 86400 + 59);
        ASSERT_EQ(actual.view(), expected.view()) << d;
    }
}

}  // namespace
}  // namespace tallyscope
