// The GB, 02ISDN, 02GB and VELKOR record tables: titles, kind rules and the decodings that are
// easy to get wrong.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "records/builtin_layouts.h"
#include "records/gb/gb_blocks.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::context;
using test::decode;
using test::recordWith;

// The expected strings include their trailing blanks, since padding is part of a title. The sizes
// are checked with ASSERT because the lines below index up to the last column, and a shorter table
// would otherwise be read past its end.
TEST(GbLayouts, TitleTables) {
    const auto gb = TitleTableGB().titles();
    const auto isdn = TitleTable02ISDN().titles();
    const auto com = TitleTable02GB().titles();
    const auto velkor = TitleTableVELKOR().titles();
    ASSERT_EQ(gb.size(), 40u);
    ASSERT_EQ(isdn.size(), 34u);
    ASSERT_EQ(com.size(), 44u);
    ASSERT_EQ(velkor.size(), 30u);
    // Columns 0 to 27 carry the same titles in both tables. From column 28 on, 02ISDN has titles
    // of its own, so column numbers from there on cannot be carried over between the two.
    for (std::size_t c = 0; c < 28; ++c) {
        EXPECT_EQ(isdn[c], gb[c]) << "column " << c;
    }
    EXPECT_EQ(gb[8], "endDateAndTime      ");
    EXPECT_EQ(gb[14], "SS7                ");
    EXPECT_EQ(gb[16], "LinkProp  ");
    EXPECT_EQ(gb[37], "Failflag             ");
    EXPECT_EQ(isdn[28], "bCusProp             ");
    EXPECT_EQ(isdn[33], "reserved2            ");
    // The 02GB table pads every title to 21 characters.
    for (std::string_view title : com) {
        EXPECT_EQ(title.size(), 21u) << title;
    }
    EXPECT_EQ(com[14], "SS                   ");
    EXPECT_EQ(com[36], "TransparentParameter ");
    for (std::string_view title : velkor) {
        EXPECT_EQ(title.size(), 10u) << title;
    }
    EXPECT_EQ(velkor[6], "StartTime ");
    EXPECT_EQ(velkor[29], "BilledNo  ");
}

// The columns that a record of each kind fills when every area byte is 0x11, so that every
// field it shows gives a non-empty text.
std::set<std::size_t> shownColumns(const Layout& layout, std::size_t areaSize, int kind) {
    // This is the area as the layout sees it, not a record as it stands in a block, so the block
    // formats and their byte moves play no part here.
    ByteVector area(areaSize, 0x11);
    // The high nibble selects the kind. Setting the low bit keeps the 1 that the 0x11 fill has
    // there, so kind 0x30 gives a first byte of 0x31.
    area[0] = static_cast<std::uint8_t>(kind | 0x01);
    const Row row = decode(layout, area);
    std::set<std::size_t> shown;
    for (std::size_t c = 0; c < row.cellCount(); ++c) {
        // A column that is not shown gives an empty text, which is the sole sign of it here. A
        // fill that made a shown field blank, such as an end-of-number nibble, would look the
        // same.
        if (!row.cell(c).empty()) {
            shown.insert(c);
        }
    }
    return shown;
}

// Both ends of a range are included, so a single column is written as {37, 37}. {{0, 18}, {37,
// 37}} gives 20 columns: 0 to 18, and 37.
std::set<std::size_t> columns(std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
    std::set<std::size_t> set;
    for (auto [from, to] : ranges) {
        for (std::size_t c = from; c <= to; ++c) {
            set.insert(c);
        }
    }
    return set;
}

// areaSize is the length of the area given to the layout. It is not the length of a record in a
// file: GB areas have 171 bytes here, while the GB records further down have 78, 106 or 160.
struct KindRuleCase {
    const char* name;
    const Layout& layout;
    std::size_t areaSize;
    int kind;
    std::set<std::size_t> shown;
};

// Compares whole sets, so a column shown by mistake fails just as a missing one does. For GB, kind
// 0x30 drops columns 17 and 18 and fills 19 to 36, while 0x10 does the reverse. For 02GB, the gap
// of 0x30 is at 16 and 17 instead, so the rules of one table do not fit the other.
TEST(GbLayouts, KindRules) {
    const std::vector<KindRuleCase> cases = {
        {"GB 0x10", TitleTableGB(), 171, 0x10, columns({{0, 18}, {37, 37}})},
        {"GB 0x30", TitleTableGB(), 171, 0x30, columns({{0, 16}, {19, 37}})},
        {"GB 0x40", TitleTableGB(), 171, 0x40, columns({{0, 27}, {37, 37}})},
        {"GB 0x80", TitleTableGB(), 171, 0x80, columns({{0, 27}, {37, 37}})},
        {"02ISDN 0x40", TitleTable02ISDN(), 150, 0x40, columns({{0, 32}})},
        {"02GB 0x10", TitleTable02GB(), 221, 0x10, columns({{0, 18}, {38, 41}})},
        {"02GB 0x30", TitleTable02GB(), 221, 0x30, columns({{0, 15}, {18, 41}})},
        {"02GB 0x40", TitleTable02GB(), 221, 0x40, columns({{0, 27}, {37, 41}})},
        {"02GB 0x60", TitleTable02GB(), 221, 0x60, columns({{0, 27}, {37, 41}})},
    };
    for (const KindRuleCase& c : cases) {
        EXPECT_EQ(shownColumns(c.layout, c.areaSize, c.kind), c.shown) << c.name;
    }
}

// Offsets in these records count from the start of the record in its block, and the format may
// place a byte elsewhere in the area. In a 0x30 record of VelkorGbBlocks, byte 63 lands at area
// 74, 11 further on.
struct CellCase {
    const char* name;
    ByteVector record;  // as it stands in its block
    std::size_t column;
    std::string expected;
};

// Decodes through the block format, so both the move from record to area and the text of the cell
// are tested.
void expectCells(const GbBlockFormat& format, std::size_t columns,
                 const std::vector<CellCase>& cases) {
    for (const CellCase& c : cases) {
        // A new row for each case keeps cells of an earlier case from passing for the result of
        // this one.
        Row row;
        format.decode(Bytes(c.record.data(), c.record.size()), context(), columns, row);
        // The count must hold before a cell is read by its column. When ASSERT fails it returns
        // from this helper, which skips the remaining cases of this call, but the calling test
        // goes on.
        ASSERT_EQ(row.cellCount(), columns) << c.name;
        EXPECT_EQ(row.cell(c.column), c.expected) << c.name;
    }
}

// Builds a record with the given bytes at offset and then adds the kind to byte 0.
ByteVector withKind(std::size_t length, int kind, std::size_t offset,
                    std::initializer_list<int> bytes) {
    ByteVector record = recordWith(length, offset, bytes);
    // The kind is ORed in after the bytes are placed, so a case at offset 0 keeps its low nibble:
    // 0x3A with kind 0x30 stays 0x3A. OR cannot clear bits, so a byte given at offset 0 must not
    // have high bits that the kind lacks.
    record[0] = static_cast<std::uint8_t>(record[0] | kind);
    return record;
}

TEST(GbLayouts, GbCells) {
    // Numbers are read high nibble first and end at 0xE: 12 34 5E 67 89 gives "12345", and what
    // follows the end is dropped. A zero is a digit here, so 10 2E gives "102". The LinkProp case
    // sets byte 59 to 5 and still expects "0", because in a 0x30 record that byte does not go to
    // area 59.
    expectCells(
        VelkorGbBlocks(), 40,
        {
            {"PartType keeps the low nibble", withKind(160, 0x30, 0, {0x3A}), 0, "0x3A"},
            {"sequenceNumber is signed, network order",
             withKind(78, 0x10, 1, {0xFF, 0xFF, 0xFF, 0xFE}), 1, "-2"},
            {"sequenceNumber", withKind(78, 0x10, 1, {0x00, 0x00, 0x01, 0x00}), 1, "256"},
            {"callingNumber ends at 0xE", withKind(78, 0x10, 6, {0x12, 0x34, 0x5E, 0x67, 0x89}), 3,
             "12345"},
            {"calledNumber zero digits", withKind(78, 0x10, 17, {0x10, 0x2E}), 5, "102"},
            {"answerDateAndTime", withKind(78, 0x10, 27, {0x23, 0x06, 0x01, 0x12, 0x30, 0x59}), 6,
             "230601123059"},
            {"SS7", withKind(78, 0x10, 51, {0x0A, 0xFF}), 14, "0x0AFF0000000000"},
            {"0x30 LinkProp is area 59, which it does not fill", withKind(160, 0x30, 59, {0x05}),
             16, "0"},
            {"0x30 record byte 63 is BearerSvc at area 74", withKind(160, 0x30, 63, {0x07}), 19,
             "7"},
            {"0x30 record bytes 120 to 139 are TransparentParameter",
             withKind(160, 0x30, 120, {0xAB}), 36, "AB" + std::string(38, '0')},
            {"0x10 record byte 74 is Failflag", withKind(78, 0x10, 74, {0x09}), 37, "9"},
            {"0x40 record byte 102 is Failflag", withKind(106, 0x40, 102, {0x03}), 37, "3"},
            {"0x40 BilledNo", withKind(106, 0x40, 91, {0x13, 0x80, 0x0E}), 27, "13800"},
            {"reserved2", withKind(160, 0x30, 1, {1}), 38, ""},
        });
    // The place of a field depends on the block format as well as on the kind: Failflag of a 0x10
    // record is byte 151 here, but byte 74 in VelkorGbBlocks.
    expectCells(
        ZheJiangBlocks(), 40,
        {
            {"ZheJiang 0x10 byte 151 is Failflag", withKind(160, 0x10, 151, {0x04}), 37, "4"},
            {"ZheJiang 0x80 shows BilledProp", withKind(160, 0x80, 90, {0x0C}), 26, "12"},
        });
    // The 0x12 comes out as the third of ten bytes, so column 31 starts at area 114, two before
    // the area 116 to which record byte 105 goes. The fee keeps its leading zeros: 00 00 12 34
    // gives "00001234".
    expectCells(ShenZhenBlocks(), 40,
                {
                    {"ShenZhen 0x30 record byte 105 is area 116", withKind(106, 0x30, 105, {0x12}),
                     31, "00001200000000000000"},
                    {"ShenZhen 0x10 fee", withKind(106, 0x10, 70, {0x00, 0x00, 0x12, 0x34}), 18,
                     "00001234"},
                });
}

// A number without an end nibble runs to the full width of its field, so the 14 bytes of
// calledNumber give 28 digits with trailing zeros. What a column holds depends on the kind: column
// 33 is titled reserved2 and stays empty for 0x40 even with its bytes set, yet shows
// chargeRateModulator for 0x30.
TEST(GbLayouts, IsdnCells) {
    expectCells(
        Isdn02Blocks(), 34,
        {
            {"0x40 sequenceNumber", withKind(150, 0x40, 1, {0xFF, 0xFF, 0xFF, 0xFE}), 1, "-2"},
            {"0x40 calledNumber is 14 bytes", withKind(150, 0x40, 17, {0x13, 0x91, 0x23}), 5,
             "1391230000000000000000000000"},
            {"0x40 answerDateAndTime is 7 bytes",
             withKind(150, 0x40, 31, {0x20, 0x23, 0x06, 0x01, 0x12, 0x30, 0x59}), 6,
             "20230601123059"},
            {"0x40 sdnUniNo", withKind(150, 0x40, 132, {0x75, 0x5E}), 32, "755"},
            {"0x40 reserved2 is empty", withKind(150, 0x40, 146, {1, 2, 3, 4}), 33, ""},
            {"0x10 shows no ISDN columns", withKind(78, 0x10, 60, {0x12, 0xE0}), 17, "12"},
            {"0x10 column 28 is empty", withKind(78, 0x10, 77, {0x01}), 28, ""},
            {"0x30 column 33 is GB chargeRateModulator", withKind(160, 0x30, 115, {0x12, 0x34}), 33,
             "1234"},
        });
}

TEST(GbLayouts, ComGbCells) {
    // Fourteen zero bytes without an end nibble give 28 zero digits, not an empty cell.
    const std::string zeros28(28, '0');
    // Two cases decode the same 0x10 record: byte 84 shows as "6" in column 38, while column 37
    // stays empty. For 0x30, bytes 65 and 66 belong to fee, so setting them must leave LinkProp
    // and LinkNo empty. The 0x60 cases set just byte 1, and their columns 37, 39 and 41 must show
    // zeros and not be blank.
    expectCells(
        ComGb02Blocks(), 44,
        {
            {"0x10 record byte 84 is bPreTpProp", withKind(118, 0x10, 84, {0x06}), 38, "6"},
            {"0x10 record bytes 85 to 98 are sdnPreTpNo", withKind(118, 0x10, 85, {0x13, 0x8E}), 39,
             "138"},
            {"0x10 bCusProp is not shown", withKind(118, 0x10, 84, {0x06}), 37, ""},
            {"0x40 record byte 115 is bCusProp", withKind(150, 0x40, 115, {0x08}), 37, "8"},
            {"0x40 record bytes 132 to 145 are sdnUniNo", withKind(150, 0x40, 132, {0x12, 0x3E}),
             41, "123"},
            {"0x30 record bytes 65 to 68 are fee",
             withKind(206, 0x30, 65, {0x00, 0x00, 0x05, 0x10}), 18, "00000510"},
            {"0x30 leaves LinkProp empty", withKind(206, 0x30, 65, {0x01}), 16, ""},
            {"0x30 leaves LinkNo empty", withKind(206, 0x30, 66, {0x01}), 17, ""},
            {"0x30 locationNumber is 12 bytes", withKind(206, 0x30, 116, {0x12}), 31,
             "12" + std::string(22, '0')},
            {"0x30 TransparentParameter", withKind(206, 0x30, 135, {0xFE}), 36,
             "FE" + std::string(38, '0')},
            {"0x60 first of its block: bCusProp", withKind(119, 0x60, 1, {1}), 37, "0"},
            {"0x60 first of its block: sdnPreTpNo", withKind(119, 0x60, 1, {1}), 39, zeros28},
            {"0x60 first of its block: sdnUniNo", withKind(119, 0x60, 1, {1}), 41, zeros28},
            {"reserved3", withKind(119, 0x60, 1, {1}), 43, ""},
        });
}

// Takes the end from the layout's own record size, so a gap, an overlap or a wrong last field
// shows up here.
TEST(VelkorLayout, FieldsCoverEveryByteOnce) {
    test::expectFieldsBackToBack(TitleTableVELKOR(), TitleTableVELKOR().recordSize());
}

// Integers are read low byte first: 34 12 is 0x1234, or 4660. Times count seconds from 1994-01-01,
// so 0x00015180, or 86400, is one day later, and zero gives an empty cell. Digits are read low
// nibble first, unlike in the GB records, and a nibble of 0 or F ends the number: 21 03 45 gives
// "123".
TEST(VelkorLayout, Cells) {
    struct Case {
        std::size_t offset;
        std::initializer_list<int> bytes;
        std::size_t column;
        const char* expected;
    };
    // Case holds an initializer_list, which does not own its bytes. In a plain array initialised
    // in place they live as long as the array; in a std::vector the copied cases would refer to
    // bytes that are gone.
    const Case cases[] = {
        {44, {0x80, 0x51, 0x01, 0x00}, 6, "1994-01-02 00:00:00"},
        {44, {0x00, 0x00, 0x00, 0x00}, 6, ""},
        {50, {0xFF, 0xFF, 0xFF, 0xFF}, 9, "2130-02-07 06:28:15"},
        {3, {0x21, 0x43, 0xF5, 0x67}, 3, "12345"},
        {3, {0x21, 0x03, 0x45}, 3, "123"},
        {58, {0x34, 0x12}, 14, "4660"},
        {60, {0x01, 0x00}, 15, "1"},
        {91, {0x10, 0x27, 0x00, 0x00}, 20, "10000"},
        {91, {0xFF, 0xFF, 0xFF, 0xFF}, 20, "4294967295"},
        {0, {0x0A}, 0, "0x0A"},
        {62, {0x0A, 0xFF}, 16, "0x0AFF0000000000"},
        // Ten digits, and nothing of SpTpNo that follows.
        {99, {0x21, 0x43, 0x65, 0x87, 0x99, 0x11}, 25, "1234567899"},
        {109, {0x01, 0x02}, 27, "513"},
        {112, {0x31, 0xF5}, 29, "135"},
    };
    for (const Case& c : cases) {
        const ByteVector record = recordWith(TitleTableVELKOR().recordSize(), c.offset, c.bytes);
        // Machine order whatever the byte-order switch says.
        for (bool network : {true, false}) {
            EXPECT_EQ(decode(TitleTableVELKOR(), record, context(network)).cell(c.column),
                      c.expected)
                << "column " << c.column << (network ? ", network" : ", machine");
        }
    }
}

// The catalogue gives titles without padding, "RecType", although the layout pads them to 10
// characters. The entry's own text does keep its trailing blank.
TEST(VelkorLayout, EntryFraming) {
    const CatalogueEntry& e = test::entry(7);
    EXPECT_EQ(e.text, "VELKOR ");
    EXPECT_EQ(e.framing, Framing::Fixed);
    EXPECT_EQ(e.headerSize, 123u);
    EXPECT_EQ(e.recordSize, 123u);
    EXPECT_EQ(e.columnCount(), 30u);
    EXPECT_EQ(e.titles[0], "RecType");
    EXPECT_EQ(e.titles[7], "StartTicks");

    // A file header of 123 bytes, then records; a short tail is ignored.
    test::TempDir dir;
    // The header has the same length as a record, so the first record starts at byte 123 and the
    // second at 246. The 50 bytes at the end are too few for a third.
    ByteVector file(123 + 2 * 123 + 50, 0);
    file[123] = 0x0A;
    file[246] = 0x0B;
    const std::string out = test::runCli({"decode", "-t", "7", dir.write("v.bill", file)}).out;
    // The 29 cells after RecType. The last one is empty, so the row ends in a comma before the
    // line break.
    const std::string zeroRow =
        "0,0,,0,,,0,0,,0,0,0,0,0,0,0x00000000000000,0,0,,0,0,0,0,0,,,0,0,\r\n";
    // The leading line break makes the first record start a line, and joining both rows into one
    // text requires them to follow each other directly.
    EXPECT_NE(out.find("\n0x0A," + zeroRow + "0x0B," + zeroRow), std::string::npos) << out;
}

}  // namespace
}  // namespace tallyscope
