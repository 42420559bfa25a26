// The 64-byte AMA and 44-byte CAMA records: coverage, the all-zero record, byte order, and the
// call-time texts.
#include "records/builtin_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::context;
using test::decode;

// A count of 0 marks a gap between the fields and 2 an overlap, so a wrong offset or size shows up
// at the bytes it affects.
void expectEveryByteOnce(const Layout& layout, std::size_t size) {
    const std::vector<int> uses = test::byteUses(layout, size);
    for (std::size_t i = 0; i < size; ++i) {
        EXPECT_EQ(uses[i], 1) << layout.name() << " byte " << i;
    }
}

// Titles are checked at the ends and at a few places between them; together with the column count
// this catches a column that was inserted, dropped or moved across one of those places.
TEST(LayoutAma, TitlesAndCoverage) {
    const auto ama = TitleTableAMA().titles();
    ASSERT_EQ(ama.size(), 26u);
    EXPECT_EQ(ama[0], "bRecTotalLen");
    EXPECT_EQ(ama[7], "tCallStartTime");
    EXPECT_EQ(ama[8], "bCallDur");
    EXPECT_EQ(ama[25], "bTransMedRequire");
    expectEveryByteOnce(TitleTableAMA(), 64);

    const auto cama = TitleTableCAMA().titles();
    ASSERT_EQ(cama.size(), 14u);
    EXPECT_EQ(cama[0], "bRecDescWord");
    EXPECT_EQ(cama[5], "tCallStartTime");
    EXPECT_EQ(cama[13], "wAddtRouteInfo");
    expectEveryByteOnce(TitleTableCAMA(), 44);
}

TEST(LayoutAma, AllZeroRecords) {
    // Starts from "0" for each column and then replaces the ones whose decoding shows zero bytes
    // differently.
    std::vector<std::string> ama(26, "0");
    // Four bytes, each shown as its own number, so zeros give four digits and not one.
    ama[0] = "0000";
    // These are digit strings: a zero digit ends the number, so a field of zeros is empty.
    ama[5] = ama[6] = "";
    ama[7] = "0-0 0:0:0";
    ama[8] = "0minutes 0seconds";
    ama[21] = ama[22] = "0:0:0";
    ama[23] = "0x00000000";
    const Row amaRow = decode(TitleTableAMA(), ByteVector(64, 0));
    // Stops the test on a wrong column count, before the loop asks for cells that may not exist.
    ASSERT_EQ(amaRow.cellCount(), 26u);
    for (std::size_t c = 0; c < ama.size(); ++c) {
        EXPECT_EQ(amaRow.cell(c), ama[c]) << "AMA column " << c;
    }

    std::vector<std::string> cama(14, "0");
    cama[0] = "0000";
    cama[3] = cama[4] = "";
    cama[5] = "0-0 0:0:0";
    cama[6] = "0minutes 0seconds";
    const Row camaRow = decode(TitleTableCAMA(), ByteVector(44, 0));
    ASSERT_EQ(camaRow.cellCount(), 14u);
    for (std::size_t c = 0; c < cama.size(); ++c) {
        EXPECT_EQ(camaRow.cell(c), cama[c]) << "CAMA column " << c;
    }
}

struct Case {
    bool cama;
    std::size_t offset;
    std::vector<int> bytes;
    std::size_t column;
    // The cell when multi-byte numbers are read high byte first.
    const char* network;
    // The cell when the same bytes are read low byte first. Where it equals the text before it,
    // the column does not depend on byte order.
    const char* machine;
};

TEST(LayoutAma, FieldCases) {
    // In the first case each byte gives its low four bits as a decimal number: 1, 2, 15 and 15
    // make "121515". Digit 0xA shows as 0, so 0x13 0x8A is "1380", while a leading zero digit
    // gives an empty cell. Date and time bytes are shown without a range check, as in "255-0
    // 99:60:200". The minutes 0x00 0x0C are 12 in one order and 0x0C00 = 3072 in the other; the
    // seconds are a single byte and stay 5.
    const std::vector<Case> cases = {
        {false, 0, {0x01, 0x02, 0x0F, 0x1F}, 0, "121515", "121515"},
        {false, 4, {0x35}, 1, "5", "5"},
        {false, 8, {0x13, 0x8A}, 5, "1380", "1380"},
        {false, 16, {0x07, 0x55}, 6, "", ""},
        {false, 26, {0x0C, 0x1F, 0x17, 0x3B, 0x3B}, 7, "12-31 23:59:59", "12-31 23:59:59"},
        {false, 26, {0xFF, 0x00, 0x63, 0x3C, 0xC8}, 7, "255-0 99:60:200", "255-0 99:60:200"},
        {false, 31, {0x00, 0x0C, 0x05}, 8, "12minutes 5seconds", "3072minutes 5seconds"},
        {false, 31, {0xFF, 0xFF, 0x63}, 8, "65535minutes 99seconds", "65535minutes 99seconds"},
        {false, 35, {0x01, 0x00}, 10, "256", "1"},
        {false, 49, {0x00, 0x02}, 19, "2", "512"},
        {false, 52, {0x17, 0x3B, 0x3B}, 21, "23:59:59", "23:59:59"},
        {false, 55, {0x01, 0x02, 0x03}, 22, "1:2:3", "1:2:3"},
        {false, 58, {0x12, 0x34, 0xAB, 0x00}, 23, "0x1234AB00", "0x1234AB00"},
        {false, 63, {0x09}, 25, "9", "9"},
        {true, 0, {0x01, 0x02, 0x0F, 0x1F}, 0, "121515", "121515"},
        {true, 4, {0xF7}, 1, "7", "7"},
        {true, 14, {0x86, 0x10}, 4, "86", "86"},
        {true, 24, {0x0C, 0x1F, 0x17, 0x3B, 0x3B}, 5, "12-31 23:59:59", "12-31 23:59:59"},
        {true, 29, {0x00, 0x0C, 0x05}, 6, "12minutes 5seconds", "3072minutes 5seconds"},
        {true, 37, {0x01, 0x00}, 10, "256", "1"},
        {true, 42, {0x12, 0x34}, 13, "4660", "13330"},
    };
    for (const Case& c : cases) {
        const Layout& layout = c.cama ? TitleTableCAMA() : TitleTableAMA();
        // A fresh zero record for each case, so the cell depends on the bytes placed below and
        // nothing is left from the case before.
        ByteVector record(c.cama ? 44 : 64, 0);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            record[c.offset + i] = static_cast<std::uint8_t>(c.bytes[i]);
        }
        // The same record is decoded twice with the order flag switched, which leaves byte order
        // as the one difference between the two results.
        EXPECT_EQ(decode(layout, record, context(true)).cell(c.column), c.network)
            << layout.name() << " column " << c.column;
        EXPECT_EQ(decode(layout, record, context(false)).cell(c.column), c.machine)
            << layout.name() << " column " << c.column;
    }
}

}  // namespace
}  // namespace tallyscope
