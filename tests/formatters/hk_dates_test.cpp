// HK dates: the year placed against today, day numbers past the year's end, and times of day.
#include "formatters/hk_dates.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyscope {
namespace {

std::string yearDay(std::uint16_t dayWord, CivilDate today) {
    CellText out;
        out.append("|");  // formatters append: what was there stays
    FormatYearDay(dayWord, today, out);
    return out.str().substr(1);
}

std::string daySeconds(std::uint16_t dayWord, std::vector<std::uint8_t> seconds) {
    CellText out;
        out.append("|");
    FormatDaySeconds(dayWord, Bytes(seconds.data(), seconds.size()), out);
    return out.str().substr(1);
}

// The day word as read little-endian from the bytes lo, hi.
constexpr std::uint16_t word(std::uint8_t lo, std::uint8_t hi) {
    return static_cast<std::uint16_t>(hi << 8 | lo);
}

TEST(HkDayNumber, NibblesAreHundredsTensUnits) {
    EXPECT_EQ(hkDayNumber(word(0x21, 0x03)), 123u);
    EXPECT_EQ(hkDayNumber(word(0x21, 0xF3)), 123u);   // the second byte's high nibble is unused
    EXPECT_EQ(hkDayNumber(word(0xFF, 0x0F)), 1665u);  // nibbles above 9 count with their values
    EXPECT_EQ(hkDayNumber(word(0x00, 0x00)), 0u);
}

struct YearDayCase {
    std::uint16_t dayWord;
    CivilDate today;
    const char* expected;
};

TEST(FormatYearDay, YearFollowsToday) {
    const std::vector<YearDayCase> cases = {
        // Day 123 against a today before, on, one day before, two days before and after it.
        {word(0x21, 0x03), {2023, 3, 1}, "2022-05-03"},
        {word(0x21, 0x03), {2023, 6, 1}, "2023-05-03"},
        {word(0x21, 0x03), {2023, 5, 2}, "2023-05-03"},  // day 122: one day ahead still counts
        {word(0x21, 0x03), {2023, 5, 1}, "2022-05-03"},  // day 121: two days ahead is last year
        {word(0x21, 0x03), {2023, 5, 3}, "2023-05-03"},
        {word(0x00, 0x01), {2023, 1, 1}, "2023-01-01"},  // day 1 on 1 January
        {word(0x00, 0x02), {2023, 1, 1}, "2023-01-02"},  // day 2 is one day ahead
        {word(0x00, 0x03), {2023, 1, 1}, "2022-01-03"},
        {word(0x63, 0x05), {2023, 12, 31}, "2023-12-31"},  // day 365
        {word(0x63, 0x05), {2023, 6, 1}, "2022-12-31"},
        // Day 366 in a year of 365 days runs into 1 January of the next one.
        {word(0x63, 0x06), {2023, 12, 31}, "2024-01-01"},
        {word(0x63, 0x06), {2023, 6, 1}, "2023-01-01"},
        {word(0x63, 0x06), {2024, 12, 31}, "2024-12-31"},  // a leap year has it
        {word(0x63, 0x06), {2025, 1, 1}, "2024-12-31"},
        // 29 February only in leap years.
        {word(0x60, 0x00), {2024, 6, 1}, "2024-02-29"},
        {word(0x60, 0x00), {2023, 6, 1}, "2023-03-01"},
        // Nibbles above 9: day 1665 lies years after the 1 January it counts from.
        {word(0xFF, 0x0F), {2023, 6, 1}, "2026-07-23"},
        {word(0xA0, 0x00), {2023, 6, 1}, "2023-04-10"},  // tens nibble 10: day 100
        {word(0x00, 0x00), {2023, 6, 1}, ""},
        {word(0x00, 0xF0), {2023, 6, 1}, ""},
    };
    for (const YearDayCase& c : cases) {
        EXPECT_EQ(yearDay(c.dayWord, c.today), c.expected)
            << "day word " << std::hex << c.dayWord << " today " << std::dec << c.today.year << "-"
            << c.today.month << "-" << c.today.day;
    }
}

struct DaySecondsCase {
    std::uint16_t dayWord;
    std::vector<std::uint8_t> seconds;
    const char* expected;
};

TEST(FormatDaySeconds, Cases) {
    const std::vector<DaySecondsCase> cases = {
        {word(0x21, 0x03), {0x21, 0x43, 0x05}, "03:25:45"},  // T = 12345
        {0, {0x21, 0x43, 0x05}, "03:25:45"},                 // shown without a day
        {word(0x21, 0x03), {0x00, 0x00, 0x00}, "00:00:00"},  // midnight of a real day
        {0, {0x00, 0x00, 0x00}, ""},
        {0, {0x00, 0x00, 0xF0}, ""},          // b2's high nibble is unused
        {0, {0x99, 0x99, 0x09}, "27:46:39"},  // hours are not wrapped
        {0, {0xFF, 0xFF, 0x0F}, "46:17:45"},  // T = 166665
        {0, {0x68, 0x93, 0x09}, "23:59:59"},  // T = 86399
        {0, {0x00, 0x60, 0x00}, "00:01:00"},  // T = 60
        {0, {0x00, 0x00, 0x09}, "00:00:09"},
    };
    for (const DaySecondsCase& c : cases) {
        EXPECT_EQ(daySeconds(c.dayWord, c.seconds), c.expected)
            << "seconds " << std::hex << int(c.seconds[0]) << " " << int(c.seconds[1]) << " "
            << int(c.seconds[2]);
    }
}

TEST(FormatDaySeconds, ShortSecondsCountMissingBytesAsZero) {
    EXPECT_EQ(daySeconds(0, {0x21}), "03:20:00");
    EXPECT_EQ(daySeconds(word(0x00, 0x01), {}), "00:00:00");
}

}  // namespace
}  // namespace tallyscope
