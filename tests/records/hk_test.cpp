// The HK record: all-zero record, machine order but for column 0, dates against today, and the
// columns that share bytes.
#include "records/builtin_layouts.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::context;
using test::decode;
using test::recordWith;

// Fixes the current day, so that expected dates do not depend on when the test runs. The rest of
// the context keeps its defaults.
DecodeContext today(std::int64_t year, unsigned month, unsigned day) {
    DecodeContext ctx = context();
    ctx.today = CivilDate{year, month, day};
    return ctx;
}

// A byte must be used at least once, not exactly once, because some columns share bytes: columns
// 35 and 36 both read byte 109.
TEST(LayoutHK, TitleTableAndCoverage) {
    const auto titles = TitleTableHK().titles();
    ASSERT_EQ(titles.size(), 40u);
    EXPECT_EQ(titles[0], "RECCD");
    EXPECT_EQ(titles[1], "ORIGDATE");
    EXPECT_EQ(titles[27], "wSEQNUM");
    EXPECT_EQ(titles[39], "tOUTP_NUM");
    const std::vector<int> seen = test::byteUses(TitleTableHK(), 128);
    for (int b = 0; b < 128; ++b) {
        EXPECT_GE(seen[b], 1) << "byte " << b;
    }
}

// Shows the width of each hex cell and which cells turn blank at zero. Columns 1 to 4 are blank
// because both the day and the time are zero. With a day set, a zero time shows as 00:00:00, as
// EachDateTimeReadsItsOwnDayWord checks.
TEST(LayoutHK, AllZeroRecord) {
    const Row row = decode(TitleTableHK(), test::ByteVector(128, 0));
    const std::vector<std::string> expected = {
        "0x0000", "",       "",     "",       "",         "0",          "0x0000", "0x0000",
        "0x0000", "0x0000", "",     "000000", "00000000", "00",         "",       "00",
        "00",     "00",     "00",   "00",     "00",       "00",         "00",     "00",
        "0000",   "0000",   "0000", "0",      "0000",     "",           "000000", "",
        "00",     "",       "",     "0000",   "00",       "0000000000", "00",     "",
    };
    ASSERT_EQ(row.cellCount(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(row.cell(c), expected[c]) << "column " << c;
    }
}

// The two texts of a case are for network and machine order. Column 27 joins two 16-bit words as H
// * 10000 + L, so H 2 and L 12345 give 32345, and the largest words give 655350000 + 65535 =
// 655415535. In column 31, digits are read low nibble first, with A as 0, B as * and C as #.
TEST(LayoutHK, OnlyColumnZeroFollowsTheByteOrderSwitch) {
    const std::vector<test::ByteOrderCase> cases = {
        {0, {0x01, 0x02}, 0, "0x0102", "0x0201"},
        {16, {0x01, 0x02}, 6, "0x0201", "0x0201"},
        {22, {0xCD, 0xAB}, 9, "0xABCD", "0xABCD"},
        {12, {0x01, 0x02, 0x00, 0x00}, 5, "513", "513"},
        {12, {0xFF, 0xFF, 0xFF, 0xFF}, 5, "4294967295", "4294967295"},
        {60, {0x34, 0x12}, 24, "1234", "1234"},
        {64, {0xCD, 0xAB}, 26, "ABCD", "ABCD"},
        {70, {0x01, 0x00}, 28, "0001", "0001"},
        {66, {0x39, 0x30, 0x02, 0x00}, 27, "32345", "32345"},  // H 2, L 12345
        {66, {0xFF, 0xFF, 0xFF, 0xFF}, 27, "655415535", "655415535"},
        {36, {0x0A, 0xBC, 0x01}, 11, "0ABC01", "0ABC01"},  // hex bytes keep record order
        {110, {0x01, 0x02, 0x03, 0x04, 0xF5}, 37, "01020304F5", "01020304F5"},
        {24, {0x31, 0x75, 0x09}, 10, "13579", "13579"},
        {87, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB}, 31, "1234567890*#", "1234567890*#"},
    };
    test::expectByteOrderCases(TitleTableHK(), 128, cases);
}

// One byte is set in a zero record, and several columns are then checked against it.
struct SharedByteCase {
    std::size_t offset;
    int byte;
    std::vector<std::pair<std::size_t, const char*>> cells;
};

// Byte 57 splits, from the low end, into fields of 1, 2, 2, 1 and 2 bits for columns 17 to 21,
// moved down to bit 0: 0x10 shows as 02 in column 19. The upper parts of bytes 56 and 109 are
// masked but not moved, so column 16 shows 80 and column 36 shows F0.
TEST(LayoutHK, BitFieldsAndSharedBytes) {
    const std::vector<SharedByteCase> cases = {
        {56, 0xFF, {{15, "7F"}, {16, "80"}}},
        {56, 0x7F, {{15, "7F"}, {16, "00"}}},
        {56, 0x80, {{15, "00"}, {16, "80"}}},
        {57, 0xFF, {{17, "01"}, {18, "03"}, {19, "03"}, {20, "01"}, {21, "03"}}},
        {57, 0x01, {{17, "01"}, {18, "00"}, {19, "00"}, {20, "00"}, {21, "00"}}},
        {57, 0x04, {{17, "00"}, {18, "02"}, {19, "00"}, {20, "00"}, {21, "00"}}},
        {57, 0x10, {{17, "00"}, {18, "00"}, {19, "02"}, {20, "00"}, {21, "00"}}},
        {57, 0x20, {{17, "00"}, {18, "00"}, {19, "00"}, {20, "01"}, {21, "00"}}},
        {57, 0x40, {{17, "00"}, {18, "00"}, {19, "00"}, {20, "00"}, {21, "01"}}},
        {109, 0x12, {{35, "0200"}, {36, "10"}}},
        {109, 0xF0, {{35, "0000"}, {36, "F0"}}},
    };
    for (const SharedByteCase& c : cases) {
        const Row row = decode(TitleTableHK(), recordWith(128, c.offset, {c.byte}));
        for (const auto& [column, text] : c.cells) {
            EXPECT_EQ(row.cell(column), text)
                << "byte " << c.offset << " = " << c.byte << ", column " << column;
        }
    }
    // Bytes 34 12 form the word 0x1234. Column 35 takes its low 12 bits, 0234, and column 36 the
    // high nibble left in place, 10.
    const Row custId = decode(TitleTableHK(), recordWith(128, 108, {0x34, 0x12}));
    EXPECT_EQ(custId.cell(35), "0234");
    EXPECT_EQ(custId.cell(36), "10");
}

// Days and times are decimal digits, low nibble first: 21 03 is day 123, and 21 43 05 is 12345
// seconds, or 03:25:45. Hours do not wrap at 24, so 99999 seconds gives 27:46:39. A missing day
// blanks the date but not its time.
TEST(LayoutHK, EachDateTimeReadsItsOwnDayWord) {
    auto record = recordWith(128, 2, {0x21, 0x03, 0x21, 0x43, 0x05});  // day 123, 03:25:45
    test::put(record, 7, {0x42, 0x04, 0x00, 0x00, 0x00});              // day 244, 00:00:00
    test::put(record, 103, {0x00, 0x00, 0x99, 0x99, 0x09});            // no day, 27:46:39
    // Today is day 152 of 2023. Day 123 is taken from 2023, while day 244 is still to come and is
    // taken from 2022.
    const Row row = decode(TitleTableHK(), record, today(2023, 6, 1));
    EXPECT_EQ(row.cell(1), "2023-05-03");
    EXPECT_EQ(row.cell(2), "03:25:45");
    EXPECT_EQ(row.cell(3), "2022-09-01");
    EXPECT_EQ(row.cell(4), "00:00:00");
    EXPECT_EQ(row.cell(33), "");
    EXPECT_EQ(row.cell(34), "27:46:39");
}

// The record holds a day of the year but no year, so the year comes from today. Day 123 may be at
// most one day ahead: on 2 May, day 122, it is still in 2023, but on 1 May, day 121, it goes back
// to 2022.
TEST(LayoutHK, DateYearDependsOnToday) {
    const auto record = recordWith(128, 103, {0x21, 0x03});
    struct Case {
        DecodeContext ctx;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {today(2023, 3, 1), "2022-05-03"},
        {today(2023, 6, 1), "2023-05-03"},
        {today(2023, 5, 2), "2023-05-03"},
        {today(2023, 5, 1), "2022-05-03"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(TitleTableHK(), record, c.ctx).cell(33), c.expected);
    }
}

// The row keeps its 40 cells even when their bytes are missing; column 34, for one, starts at byte
// 105 of a 50-byte record. A nibble F counts as 15 in a time, so five of them give 15 * 11111 =
// 166665 seconds, or 46:17:45.
TEST(LayoutHK, ShortRecordGivesEmptyCellsNotAFault) {
    const test::ByteVector shortRecord(50, 0xFF);
    const Row row = decode(TitleTableHK(), shortRecord);
    EXPECT_EQ(row.cellCount(), 40u);
    EXPECT_EQ(row.cell(0), "0xFFFF");
    EXPECT_EQ(row.cell(2), "46:17:45");
    EXPECT_EQ(row.cell(29), "");
    EXPECT_EQ(row.cell(34), "");
}

}  // namespace
}  // namespace tallyscope
