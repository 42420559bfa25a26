// The 559-byte record: all-zero record, byte order, and the decodings that are easy to get wrong.
#include "records/builtin_layouts.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::context;
using test::decode;
using test::recordWith;

// The count is asserted first because the last title is read by its index, 111.
TEST(Layout559, HasTheTitleTable) {
    const auto titles = TitleTable559().titles();
    ASSERT_EQ(titles.size(), 112u);
    EXPECT_EQ(titles[0], "wBillVersion");
    EXPECT_EQ(titles[59], "wOutMGType");
    EXPECT_EQ(titles[111], "bTransParam");
}

// Unlike the HK record, this one has no shared bytes, so its fields can be checked as one unbroken
// run up to byte 559.
TEST(Layout559, FieldsCoverEveryByteOnce) {
    test::expectFieldsBackToBack(TitleTable559(), 559);
}

TEST(Layout559, AllZeroRecord) {
    const Row row = decode(TitleTable559(), test::ByteVector(559, 0));
    ASSERT_EQ(row.cellCount(), 112u);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, "0x0000"},
        {1, "0"},
        {2, "0x00000000"},
        {3, "0"},
        {7, ""},
        {9, ""},
        {18, "00000000"},
        {23, "0"},
        {29, ""},
        {30, "00(Null Number)"},
        {34, "Free(00000000)"},
        {38, ""},
        {40, "0-0-0"},
        {41, "0-0-0"},
        {44, "0.0.0.0"},
        {46, "0.0.0.0"},
        {57, "0-0-0"},
        {58, "0-0-0"},
        {61, "0.0.0.0"},
        {65, "0"},
        {66, "0x00000000000000"},
        {72, "0"},
        {76, ""},
        {78, "0x0000"},
        {81, "0"},
        {82, "0"},
        {110, "0"},
        {111, "0x"},
    };
    for (const auto& [column, text] : expected) {
        EXPECT_EQ(row.cell(column), text) << "column " << column;
    }
}

// The byte-order switch also changes how some fields read. Four FF bytes in column 65 are signed
// in network order, -1, but unsigned in machine order. Column 9 swaps the two bytes of a pair in
// network order, so 21 43 gives "3412" instead of "1234". Column 29 counts seconds from
// 2000-01-01, and its fifth byte adds hundredths: 5 gives .050.
TEST(Layout559, ByteOrderCases) {
    const std::vector<test::ByteOrderCase> cases = {
        {0, {0x01, 0x02}, 0, "0x0102", "0x0201"},
        {2, {0x01, 0x02}, 1, "258", "513"},
        {4, {0x12, 0x34, 0x56, 0x78}, 2, "0x12345678", "0x78563412"},
        {287, {0x00, 0x00, 0x01, 0x00}, 65, "256", "65536"},
        {287, {0xFF, 0xFF, 0xFF, 0xFF}, 65, "-1", "4294967295"},
        {233, {0xC0, 0xA8, 0x00, 0x01}, 44, "192.168.0.1", "192.168.0.1"},
        {224, {0x01, 0x02, 0x03}, 40, "1-2-3", "1-2-3"},
        {271, {0x05}, 59, "5", "5"},
        {46, {0x21, 0x43}, 9, "3412", "1234"},
        {195,
         {0x00, 0x00, 0x00, 0x3C, 0x05},
         29,
         "2000-01-01 00:01:00.050",
         "2031-11-24 20:16:00.050"},
    };
    test::expectByteOrderCases(TitleTable559(), 559, cases);
}

// The byte 0x05 shows as eight bits in column 18 but as a decimal number in column 23. Column 111
// cuts zeros at the end and keeps those between other bytes, so 12 00 34 stays whole.
TEST(Layout559, PrefixLengthsAndTransParam) {
    EXPECT_EQ(decode(TitleTable559(), recordWith(559, 120, {0x05})).cell(18), "00000101");
    EXPECT_EQ(decode(TitleTable559(), recordWith(559, 157, {0x05})).cell(23), "5");
    EXPECT_EQ(decode(TitleTable559(), recordWith(559, 539, {0x12, 0x34})).cell(111), "0x1234");
    EXPECT_EQ(decode(TitleTable559(), recordWith(559, 539, {0x12, 0x00, 0x34})).cell(111),
              "0x120034");
    EXPECT_EQ(decode(TitleTable559(), recordWith(559, 13, {0x31, 0x75, 0x09})).cell(7), "13579");
}

TEST(Layout559, ShortRecordGivesEmptyCellsNotAFault) {
    // A record cut off inside a field shows that field empty; nothing reads past the bytes given.
    const test::ByteVector shortRecord(300, 0xFF);
    // The row still has its 112 cells. Column 111 starts at byte 539, past the 300 given, while
    // column 0 lies wholly within them and decodes as usual.
    const Row row = decode(TitleTable559(), shortRecord);
    EXPECT_EQ(row.cellCount(), 112u);
    EXPECT_EQ(row.cell(111), "");
    EXPECT_EQ(row.cell(0), "0xFFFF");
}

}  // namespace
}  // namespace tallyscope
