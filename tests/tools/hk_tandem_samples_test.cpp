// HK and tandem sample files decode to plausible dates and times.
#include "samplegen/hk_tandem_samples.h"

#include <gtest/gtest.h>

#include <regex>

#include "records/builtin_layouts.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;

// The decoded rows of a sample file of the entry, made and read against the same today.
std::vector<Row> sampleRows(int index, const Layout& layout, const DecodeContext& ctx) {
    const CatalogueEntry& entry = test::entry(index);
    const std::vector<std::uint8_t> bytes = samples::sampleFile(entry, 200, 7, ctx);
    EXPECT_EQ(bytes.size(), entry.headerSize + 200u * entry.recordSize);
    std::vector<Row> rows;
    // Starts after the file header and takes whole records only, so a short file gives fewer rows
    // instead of a read past the end.
    for (std::size_t at = entry.headerSize; at + entry.recordSize <= bytes.size();
         at += entry.recordSize) {
        const ByteVector record(bytes.begin() + at, bytes.begin() + at + entry.recordSize);
        rows.push_back(test::decode(layout, record, ctx));
    }
    return rows;
}

// A date that does not parse fails the test but does not stop it.
std::int64_t daysOf(std::string_view date) {
    CivilDate parsed;
    EXPECT_TRUE(parseCivilDate(std::string(date), parsed)) << date;
    return daysFromCivil(parsed);
}

// Relies on the fixed form hh:mm:ss, with the parts at positions 0, 3 and 6: 03:25:45 gives 10800
// + 1500 + 45 = 12345. Callers match the cell against a pattern first or depend on that form.
unsigned secondsOf(std::string_view time) {
    const std::string text(time);
    return std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 +
           std::stoi(text.substr(6, 2));
}

TEST(HkSamples, PutHkDateTime) {
    std::uint8_t field[5] = {};
    // 2023-05-03 03:25:45 is day 123 and 12345 seconds.
    samples::putHkDateTime(field, daysFromCivil({2023, 5, 3}) * 86400 + 12345);
    // Read low nibble first, the bytes give the digits 1 2 3 0 1 2 3 4 5 0, which hold day 123 and
    // then 12345 seconds. The year is not among them.
    EXPECT_EQ(ByteVector(field, field + 5), (ByteVector{0x21, 0x03, 0x21, 0x43, 0x05}));
}

TEST(HkSamples, DatesLieBeforeTodayAndDisconnectionFollowsOrigination) {
    // On the first day of a year nearly all the sample dates fall in the year before; the other
    // date is day 366 of a leap year.
    for (const CivilDate today : {CivilDate{2023, 1, 1}, CivilDate{2024, 12, 31}}) {
        DecodeContext ctx = test::context();
        ctx.today = today;
        const std::regex time("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]");
        for (const Row& row : sampleRows(6, TitleTableHK(), ctx)) {
            for (std::size_t column : {2u, 4u, 34u}) {
                EXPECT_TRUE(std::regex_match(std::string(row.cell(column)), time))
                    << row.cell(column);
            }
            // Each moment is a day number times 86400 plus the seconds of the day, so a call
            // across midnight still gives the right difference: 23:59:50 to 00:00:20 on the next
            // day is 30 seconds.
            const std::int64_t origination = daysOf(row.cell(1)) * 86400 + secondsOf(row.cell(2));
            const std::int64_t disconnection = daysOf(row.cell(3)) * 86400 + secondsOf(row.cell(4));
            const std::int64_t third = daysOf(row.cell(33)) * 86400 + secondsOf(row.cell(34));
            EXPECT_LE(daysOf(row.cell(1)), daysFromCivil(today));
            // At most 360 days back is less than a year, so a day of the year without its year
            // still names one date.
            EXPECT_GE(daysOf(row.cell(1)), daysFromCivil(today) - 360);
            EXPECT_EQ(disconnection - origination, std::stoll(std::string(row.cell(5))));
            // The third moment must lie within the call, both ends included.
            EXPECT_GE(third, origination);
            EXPECT_LE(third, disconnection);
        }
    }
}

TEST(TandemSamples, DigitDatesAndDuration) {
    DecodeContext ctx = test::context();
    // Six groups capture year, month, day, hour, minute and second; one more digit must follow and
    // is not used. The hour group would also accept 24 to 29, which the separate check on the hour
    // rules out.
    const std::regex stamp(
        "(20[0-9]{2})([01][0-9])([0-3][0-9])([0-2][0-9])([0-5][0-9])([0-5][0-9])[0-9]");
    for (const Row& row : sampleRows(20, TitleTableTandem(), ctx)) {
        std::int64_t moments[2] = {};
        for (int i = 0; i < 2; ++i) {
            const std::string text(row.cell(i == 0 ? 7 : 9));
            std::smatch m;
            // An assertion that stops the test, because the groups read below exist only after a
            // match.
            ASSERT_TRUE(std::regex_match(text, m, stamp)) << text;
            const std::string date = m[1].str() + "-" + m[2].str() + "-" + m[3].str();
            moments[i] = daysOf(date) * 86400 + std::stoi(m[4]) * 3600 + std::stoi(m[5]) * 60 +
                         std::stoi(m[6]);
            EXPECT_LT(std::stoi(m[4]), 24);
        }
        EXPECT_EQ(moments[1] - moments[0], std::stoll(std::string(row.cell(11))));
        // Midnight at the start of today is the limit, so a call begins yesterday at the latest.
        EXPECT_LT(moments[0], daysFromCivil(ctx.today) * 86400);
        EXPECT_TRUE(std::regex_match(std::string(row.cell(8)), std::regex("[0-9]{2,3}")))
            << row.cell(8);
        EXPECT_TRUE(std::regex_match(std::string(row.cell(12)), std::regex("[0-9]{2,3}")))
            << row.cell(12);
        EXPECT_TRUE(std::regex_match(std::string(row.cell(3)), std::regex("[0-9]")));
    }
}

}  // namespace
}  // namespace tallyscope
