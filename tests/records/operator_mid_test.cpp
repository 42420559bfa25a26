// The 762-byte MID record: coverage of the bytes, the all-zero record, byte order, and the
// decodings that share or run past their bytes.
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
using test::recordWith;

// Bytes in one record. It also bounds the names that run past their field, so the run-on test
// computes its expected lengths from it.
constexpr std::size_t kMidSize = 762;

TEST(LayoutMid, HasTheTitleTable) {
    const auto titles = TitleTableMID().titles();
    // The count must hold before the titles are indexed below, since the highest index used is
    // 173.
    ASSERT_EQ(titles.size(), 174u);
    const std::vector<std::pair<std::size_t, std::string_view>> expected = {
        {0, "wBillVersion"},       {11, "bOPChgFlag"},        {26, "bDialTpPreLen"},
        {41, "bOutTpFlag"},        {44, "bServiceCat"},       {51, "tInTrkCrctNo"},
        {63, "bOpMGDomainName"},   {66, "bCallDirect"},       {72, "tOutTrkCircuitNo"},
        {84, "bTpMGDomainName"},   {96, "bLinkFlag"},         {134, "LocaLata"},
        {145, "bOpAudioCodeType"}, {160, "bTpVideoCodeType"}, {173, "wCallType"},
    };
    for (const auto& [column, title] : expected) {
        EXPECT_EQ(titles[column], title) << "column " << column;
    }
}

// Every byte feeds exactly one column, but for the service-category byte, which feeds two, and
// byte 308, which feeds none.
TEST(LayoutMid, FieldsCoverTheRecord) {
    const std::vector<int> uses = test::byteUses(TitleTableMID(), kMidSize);
    for (std::size_t i = 0; i < kMidSize; ++i) {
        // Byte 223 is read by columns 44 and 66. A new column over byte 308, or a changed offset,
        // means this line has to change with the layout.
        const int expected = i == 223 ? 2 : i == 308 ? 0 : 1;
        EXPECT_EQ(uses[i], expected) << "byte " << i;
    }
}

TEST(LayoutMid, AllZeroRecord) {
    const Row row = decode(TitleTableMID(), ByteVector(kMidSize, 0));
    ASSERT_EQ(row.cellCount(), 174u);
    // Columns not listed show "0".
    std::vector<std::string> expected(174, "0");
    // Overwrites the default text for a group of columns. It captures the expected list by
    // reference, so the calls below build up one list.
    auto set = [&](std::initializer_list<std::size_t> columns, const char* text) {
        for (std::size_t c : columns) {
            expected[c] = text;
        }
    };
    set({0, 103}, "0x0000");
    set({1}, "0x00000000");
    set({6,   8,   13,  15,  20,  22,  28,  30,  36,  38,  91,  93,
         101, 102, 113, 115, 121, 122, 124, 126, 128, 130, 132, 134},
        "");                                                     // digits and Lata words
    set({43, 45, 54, 55, 75, 76, 141, 146, 151, 156, 161}, "");  // times
    set({63, 84}, "");                                           // domain names
    set({26}, "00000000");
    set({44}, "00(Null Number)");
    set({48}, "Free(00000000)");
    set({56, 57, 77, 78}, "0-0-0");
    set({60, 61, 62, 81, 82, 83}, "0.0.0.0");
    set({64, 85}, "0x000000000000");
    set({88}, "0x00000000000000");
    set({140}, "0x");
    for (std::size_t c = 0; c < 174; ++c) {
        // Adds the title to the message, because a bare number is hard to find among 174 columns.
        EXPECT_EQ(row.cell(c), expected[c]) << "column " << c << " " << TitleTableMID().titles()[c];
    }
}

TEST(LayoutMid, ByteOrderCases) {
    // Each case gives an offset, the bytes, a column, then the text for high byte first and for
    // low byte first. Some columns are signed in the first order and unsigned in the second: four
    // bytes 0xFF are -1 or 4294967295. Times count seconds from 2000-01-01 with a fifth byte in
    // steps of 10 ms, so 0x3C and 0x05 give 00:01:00.050, and -1 falls on the last second of 1999.
    // Digit words swap their bytes: 0x21 0x43 is "3412" or "1234".
    const std::vector<test::ByteOrderCase> cases = {
        {0, {0x01, 0x02}, 0, "0x0102", "0x0201"},
        {2, {0x12, 0x34, 0x56, 0x78}, 1, "0x12345678", "0x78563412"},
        {8, {0x01, 0x02}, 4, "258", "513"},
        {441, {0x00, 0x00, 0x01, 0x00}, 97, "256", "65536"},
        {388, {0xFF, 0xFF, 0xFF, 0xFF}, 87, "-1", "4294967295"},
        {647, {0x80, 0x00, 0x00, 0x00}, 139, "-2147483648", "128"},
        {259, {0xC0, 0xA8, 0x00, 0x01}, 60, "192.168.0.1", "192.168.0.1"},
        {347, {0x0A, 0x00, 0x00, 0x07}, 83, "10.0.0.7", "10.0.0.7"},
        {250, {0x01, 0x02, 0x03}, 56, "1-2-3", "1-2-3"},
        {333, {0x07, 0x0C, 0x1F}, 78, "7-12-31", "7-12-31"},
        {44, {0x21, 0x43}, 8, "3412", "1234"},
        {640, {0x21, 0x43}, 134, "3412", "1234"},
        // The party-number words after each number group.
        {87, {0x01, 0x00}, 16, "256", "1"},
        {438, {0x00, 0x05}, 95, "5", "1280"},
        // Trunk-side words, both sides.
        {237, {0x00, 0x2A}, 52, "42", "10752"},
        {317, {0x01, 0x00}, 73, "256", "1"},
        {337, {0x12, 0x34}, 80, "4660", "13330"},
        // Media channels: duration, channel id, bandwidth.
        {676, {0x00, 0x00, 0x00, 0x3C}, 142, "60", "1006632960"},
        {712, {0x00, 0x07}, 153, "7", "1792"},
        {730, {0xFF, 0xFF, 0xFF, 0xFE}, 159, "-2", "4278190079"},
        {760, {0x00, 0x01}, 173, "1", "256"},
        {218,
         {0x00, 0x00, 0x00, 0x3C, 0x05},
         43,
         "2000-01-01 00:01:00.050",
         "2031-11-24 20:16:00.050"},
        {719,
         {0xFF, 0xFF, 0xFF, 0xFF, 0x00},
         156,
         "1999-12-31 23:59:59.000",
         "2136-02-07 06:28:15.000"},
    };
    test::expectByteOrderCases(TitleTableMID(), kMidSize, cases);
}

// Byte 223 shows as the call type and, through bits 5 and 6, as the call direction; byte 308
// changes nothing.
TEST(LayoutMid, ServiceCategoryFeedsCallTypeAndDirection) {
    struct Case {
        int serviceCat;
        int byte308;
        const char* callType;
        const char* direction;
    };
    // Direction is the byte shifted right by 5, then its low two bits: 0x45 gives 2, 0x21 gives 1,
    // 0x7F gives 3. For 0x9F the shift gives 4, whose low two bits are 0, so the top bit does not
    // count. A code without a name keeps its hex value and shows empty brackets.
    const std::vector<Case> cases = {
        {0x45, 0x00, "45(National Auto(Large Zone Inside))", "2"},
        {0x45, 0xFF, "45(National Auto(Large Zone Inside))", "2"},
        {0x21, 0x03, "21(Local City Call)", "1"},
        {0x7F, 0x00, "7F()", "3"},
        {0x9F, 0x01, "9F()", "0"},
    };
    for (const Case& c : cases) {
        auto record = recordWith(kMidSize, 223, {c.serviceCat});
        // The first two cases differ in this byte alone and expect the same cells.
        record[308] = static_cast<std::uint8_t>(c.byte308);
        const Row row = decode(TitleTableMID(), record);
        EXPECT_EQ(row.cell(44), c.callType) << c.serviceCat;
        EXPECT_EQ(row.cell(66), c.direction) << c.serviceCat;
        // The column after the direction must stay at zero, whatever the two bytes hold.
        EXPECT_EQ(row.cell(67), "0");
    }
}

TEST(LayoutMid, DomainNamesEndAtZeroOrRunOn) {
    ByteVector record(kMidSize, 0);
    // The name field starts at byte 271 and has 30 bytes; the zeros left after the five characters
    // end it early.
    test::putText(record, 271, "MGW01");
    EXPECT_EQ(decode(TitleTableMID(), record).cell(63), "MGW01");

    // Fills the field to its last byte, 300. The name then ends at the zero in byte 301, which is
    // already the first byte of the MAC address.
    const std::string thirty(30, 'a');
    record.assign(kMidSize, 0);
    test::putText(record, 271, thirty);
    EXPECT_EQ(decode(TitleTableMID(), record).cell(63), thirty);
    EXPECT_EQ(decode(TitleTableMID(), record).cell(64), "0x000000000000");

    // No zero in the field: the name goes on into the MAC address and beyond.
    test::putText(record, 301, "BCD");
    // Three more characters at 301 lengthen the name to 33, up to the zero at byte 304.
    EXPECT_EQ(decode(TitleTableMID(), record).cell(63), thirty + "BCD");
    // The same bytes 0x42 0x43 0x44 still show in their own column; running on reads them but does
    // not take them away.
    EXPECT_EQ(decode(TitleTableMID(), record).cell(64), "0x424344000000");

    // The outgoing name runs on to the record's end and no further.
    record.assign(kMidSize, 'z');
    const Row row = decode(TitleTableMID(), record);
    // With no zero anywhere, the end of the record is the only stop: 762 - 351 = 411 characters
    // here, and 762 - 271 = 491 for the other name. Reading further would leave the buffer.
    EXPECT_EQ(row.cell(84), std::string(kMidSize - 351, 'z'));
    EXPECT_EQ(row.cell(63), std::string(kMidSize - 271, 'z'));
}

TEST(LayoutMid, PrefixLengthsNumbersAndTransParam) {
    struct Case {
        std::size_t offset;
        std::vector<int> bytes;
        std::size_t column;
        const char* text;
    };
    // Digits are taken low half first: 0x31 0x75 0x09 gives 1, 3, 5, 7, 9 and then a zero that
    // ends the number. A digit 0xA shows as 0, 0xC as # and 0xB as *, so 0x31 0xA5 0xBC is
    // "1350#*". The bytes at 651 drop their trailing zeros but keep one in the middle. The eight
    // bytes at 480 are two words, the high one first and each low byte first: 1 times 2^32 plus 2
    // is 4294967298.
    const std::vector<Case> cases = {
        {133, {0x05}, 26, "00000101"},  // DialTp prefix length in binary
        {175, {0x05}, 34, "5"},         // Tp and OutpTp prefix lengths in decimal
        {217, {0x05}, 42, "5"},
        {651, {0x12, 0x34}, 140, "0x1234"},
        {651, {0x12, 0x00, 0x34}, 140, "0x120034"},
        {11, {0x31, 0x75, 0x09}, 6, "13579"},
        {401, {0x31, 0xA5, 0xBC}, 91, "1350#*"},
        {535, {0x21, 0x03}, 124, "123"},
        {454, {0x21, 0x43, 0x65, 0x87, 0xA9}, 101, "1234567890"},
        {502, {0x21}, 115, "12"},
        {231, {0x04}, 48, "Charged(00000100)"},
        {381, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 85, "0x001A2B3C4D5E"},
        {468, {0xAB, 0x01}, 103, "0xAB01"},
        {480, {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, 110, "4294967298"},
    };
    for (const Case& c : cases) {
        // Built anew for each case; bytes left from an earlier one could lengthen a digit string
        // or a hex text.
        ByteVector record(kMidSize, 0);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            record[c.offset + i] = static_cast<std::uint8_t>(c.bytes[i]);
        }
        EXPECT_EQ(decode(TitleTableMID(), record).cell(c.column), c.text) << "column " << c.column;
    }
}

}  // namespace
}  // namespace tallyscope
