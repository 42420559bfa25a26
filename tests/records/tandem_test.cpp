// The tandem record: padded titles, all-zero record, byte order, nibble columns, the digit strings
// ended by 0xE and the composite columns that share bytes.
#include "records/builtin_layouts.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::context;
using test::decode;

std::string zeros(std::size_t n) {
    return std::string(n, '0');
}

TEST(LayoutTandem, TitlesArePaddedAndTrimmedByTheCatalogue) {
    const auto titles = TitleTableTandem().titles();
    ASSERT_EQ(titles.size(), 58u);
    for (std::string_view title : titles) {
        EXPECT_EQ(title.size(), 21u) << "'" << title << "'";
    }
    EXPECT_EQ(titles[0], "RecType              ");
    EXPECT_EQ(titles[26], "reserved             ");
    EXPECT_EQ(titles[57], "reserved             ");

    const CatalogueEntry& entry = test::entry(20);
    EXPECT_EQ(entry.text, "TM bill's format of Norvane");
    EXPECT_EQ(entry.headerSize, 278u);
    EXPECT_EQ(entry.recordSize, 278u);
    ASSERT_EQ(entry.columnCount(), 58u);
    EXPECT_EQ(entry.titles[7], "answerDateAndTime");
    EXPECT_EQ(entry.titles[26], "reserved");
    EXPECT_EQ(entry.titles[57], "reserved");
}

TEST(LayoutTandem, FieldsCoverEveryByte) {
    const std::vector<int> seen = test::byteUses(TitleTableTandem(), 278);
    for (int b = 0; b < 278; ++b) {
        EXPECT_GE(seen[b], 1) << "byte " << b;
    }
}

TEST(LayoutTandem, AllZeroRecord) {
    // A zero nibble is the digit 0 in these strings, so zero digit fields are runs of zeros.
    const Row row = decode(TitleTableTandem(), test::ByteVector(278, 0));
    const std::string z28 = zeros(28);
    const std::vector<std::string> expected = {
        "0",       "0",      "0x00000000", "0",      z28,  "0",  z28, zeros(15), "000",  zeros(15),
        "0",       zeros(8), "000",        "0",      "0",  "0",  "0", "0000",    "0000", zeros(14),
        "0",       "00",     z28,          zeros(8), "00", "0",  "0", "0",       "0",    zeros(10),
        zeros(10), "00",     z28,          "00",     z28,  "00", z28, "0000",    "0000", zeros(6),
        zeros(40), "00",     "00",         "00",     z28,  "00", z28, "0",       "0",    "0",
        "0",       "0",      "0",          "0",      z28,  z28,  z28, zeros(40),
    };
    ASSERT_EQ(row.cellCount(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(row.cell(c), expected[c]) << "column " << c;
    }
}

// A zero record with `bytes` at `offset`.
test::ByteVector recordAt(std::size_t offset, const std::vector<int>& bytes) {
    test::ByteVector record(278, 0);
    for (int b : bytes) {
        record.at(offset++) = static_cast<std::uint8_t>(b);
    }
    return record;
}

TEST(LayoutTandem, ByteOrderCases) {
    const std::vector<test::ByteOrderCase> cases = {
        {1, {0x00, 0x00, 0x01, 0x02}, 2, "0x00000102", "0x02010000"},
        {1, {0xDE, 0xAD, 0xBE, 0xEF}, 2, "0xDEADBEEF", "0xEFBEADDE"},
        {209, {0x01, 0x02}, 49, "513", "513"},
        {211, {0xFF, 0xFF}, 50, "65535", "65535"},
        {211, {0x00, 0x01}, 50, "256", "256"},
        {52, {0x00, 0x00, 0x01, 0x2C}, 11, "0000012C", "0000012C"},
        {58, {0x12, 0xAB}, 17, "12AB", "12AB"},
    };
    test::expectByteOrderCases(TitleTableTandem(), 278, cases);
}

struct CellCase {
    std::size_t offset;
    std::vector<int> bytes;  // a vector: an initializer_list member would dangle
    std::size_t column;
    std::string expected;
};

void expectCells(const std::vector<CellCase>& cases) {
    for (const CellCase& c : cases) {
        const Row row = decode(TitleTableTandem(), recordAt(c.offset, c.bytes));
        EXPECT_EQ(row.cell(c.column), c.expected) << "column " << c.column << " at " << c.offset;
    }
}

TEST(LayoutTandem, NibblesDigitCodesAndFlags) {
    expectCells({
        {0, {0x9C}, 0, "9"},
        {0, {0x9C}, 1, "12"},
        {90, {0xAB}, 25, "10"},
        {90, {0xAB}, 26, "11"},
        {51, {0x7D}, 10, "13"},  // EndReason: the low nibble; the high one
                                 // ends endDateAndTime
        {5, {0x0B}, 3, "*"},
        {5, {0x0C}, 3, "#"},
        {5, {0x0A}, 3, "0"},
        {5, {0x0D}, 3, ""},
        {20, {0x35}, 5, ""},  // DigitChar of the whole byte
        {69, {0xC8}, 20, "200"},
        {207, {0xFF}, 47, "255"},
        {57, {0x5A}, 13, "1"},
        {57, {0x5A}, 14, "0"},
        {57, {0x5A}, 15, "1"},
        {57, {0x5A}, 16, "0"},
        {57, {0x05}, 13, "0"},
        {57, {0x05}, 14, "1"},
        {57, {0x05}, 15, "0"},
        {57, {0x05}, 16, "1"},
    });
}

TEST(LayoutTandem, DigitStringsEndAtNibbleE) {
    expectCells({
        {6, {0xE0}, 4, ""},
        {6, {0x0E}, 4, "0"},
        {6, {0x13, 0x80, 0x01, 0x2E, 0xFF}, 4, "1380012"},
        {6, {0xAB, 0xCD, 0xE1}, 4, "0*#"},  // 13 shows nothing and does not end
        {21, {0x86, 0x13, 0x9E}, 6, "86139"},
        {244, {0xE0}, 56, ""},
        {244, {0x0E}, 56, "0"},
        {93, {0x12, 0x34, 0x56, 0x78, 0x90}, 29, "1234567890"},  // ends with its 5 bytes
        {98, {0x12, 0x34, 0x56, 0x78, 0x90, 0x11}, 30, "1234567890"},
    });
}

TEST(LayoutTandem, CompositeColumns) {
    expectCells({
        // answerDateAndTime: seven bytes of digits, then the next byte's high nibble in decimal.
        {35, {0x20, 0x23, 0x05, 0x01, 0x12, 0x34, 0x56, 0x70}, 7, "202305011234567"},
        {35, {0x12, 0x3E, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF0}, 7, "12315"},
        {35, {0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 7, "0"},
        {35, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 7, "14"},
        {44, {0x20, 0x23, 0x12, 0x31, 0x23, 0x59, 0x59, 0x9F}, 9, "202312312359599"},
        {44, {0x20, 0x23, 0x12, 0x31, 0x23, 0x59, 0x59, 0x9F}, 10, "15"},
        // ServiceCat: the low nibble of byte 42 in decimal, then the digits of byte 43.
        {42, {0x73, 0x1E}, 8, "31"},
        {42, {0x7F, 0x21}, 8, "1521"},
        {42, {0x03, 0xE5}, 8, "3"},
        {42, {0x03, 0x5E}, 8, "35"},
        {42, {0x73, 0x1E}, 7, zeros(14) + "7"},
        // OpType: the digits of byte 56, then DigitChar of the high nibble of byte 57.
        {56, {0x12, 0x5A}, 12, "125"},
        {56, {0xE0, 0x5A}, 12, "5"},
        {56, {0x3E, 0xB0}, 12, "3*"},
        {56, {0x34, 0xD0}, 12, "34"},
        {56, {0x34, 0xA0}, 12, "340"},
    });
}

TEST(LayoutTandem, ShortRecordGivesEmptyCellsNotAFault) {
    const test::ByteVector shortRecord(40, 0x11);
    const Row row = decode(TitleTableTandem(), shortRecord);
    EXPECT_EQ(row.cellCount(), 58u);
    EXPECT_EQ(row.cell(1), "1");
    EXPECT_EQ(row.cell(6), std::string(28, '1'));
    EXPECT_EQ(row.cell(7), "");
    EXPECT_EQ(row.cell(57), "");
}

}  // namespace
}  // namespace tallyscope
