// The 715-byte record: titles, the fields after the 559-byte prefix, domain-name run-on.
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

// Checks the 145-column layout three ways: its titles against the 559-byte layout's, its later
// fields in both byte orders, and its text fields when no zero byte closes them. The decoding
// tests lay bytes at fixed offsets, decode the record and read single cells back. Columns 112, 113
// and 114 start at bytes 559, 589 and 595; text that fills its field runs on into its neighbour's
// bytes, while the neighbour still reads from its own start.
constexpr std::size_t kSize = 715;

TEST(Layout715, TitlesDifferFrom559OnlyWhereRenamed) {
    const auto titles = TitleTable715().titles();
    const auto old = TitleTable559().titles();
    ASSERT_EQ(titles.size(), 145u);
    // Keep this in rising column order: `next` advances only when its column comes up, so a
    // misplaced entry would block those after it.
    const std::vector<std::pair<std::size_t, std::string_view>> renamed = {
        {40, "bIngressOPC"},       {41, "bIngressDPC"},        {57, "bEgressOPC"},
        {58, "bEgressDPC"},        {59, "bOutMGType"},         {72, "dwCost"},
        {84, "tAuthorityCode"},    {85, "chargedPartyIdent"},  {86, "bLocRoutNo"},
        {106, "tariffRegimeCode"}, {107, "inServiceIdentity"}, {108, "chargeRateModulator"},
        {109, "inSurchargeType"},  {110, "inSurchargeValue"},  {111, "inServiceSpec"},
    };
    std::size_t next = 0;
    for (std::size_t c = 0; c < old.size(); ++c) {
        if (next < renamed.size() && renamed[next].first == c) {
            EXPECT_EQ(titles[c], renamed[next++].second) << "column " << c;
        } else {
            EXPECT_EQ(titles[c], old[c]) << "column " << c;
        }
    }
    EXPECT_EQ(titles[112], "bOpMGDomainName");
    EXPECT_EQ(titles[131], "tTpOpenVideoChannelTime");
    EXPECT_EQ(titles[136], "tOpenFaxChannelTime");
    EXPECT_EQ(titles[144], "bTpCtxSet");
}

TEST(Layout715, ExtensionByteOrderCases) {
    // The two texts are the highest-byte-first and lowest-byte-first readings. Four 0xFF bytes at
    // 636 also change sign between them: -1, then 4294967295. Times count seconds from 2000 plus a
    // byte of hundredths, so 0x3C and 0x05 at 647 give one minute and .050.
    const std::vector<test::ByteOrderCase> cases = {
        {636, {0xFF, 0xFF, 0xFF, 0xFF}, 117, "-1", "4294967295"},
        {636, {0x00, 0x00, 0x01, 0x00}, 117, "256", "65536"},
        {640, {0x01, 0x02}, 118, "258", "513"},
        {658, {0x00, 0x00, 0x00, 0x40}, 124, "64", "1073741824"},
        {688, {0x00, 0x07}, 133, "7", "1792"},
        {700, {0x01, 0x00}, 137, "256", "1"},
        {707, {0x80, 0x00, 0x00, 0x00}, 140, "-2147483648", "128"},
        {589, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 113, "0x001A2B3C4D5E", "0x001A2B3C4D5E"},
        {647,
         {0x00, 0x00, 0x00, 0x3C, 0x05},
         121,
         "2000-01-01 00:01:00.050",
         "2031-11-24 20:16:00.050"},
        {695,
         {0x00, 0x00, 0x0E, 0x10, 0x00},
         136,
         "2000-01-01 01:00:00.000",
         "2008-07-14 12:16:00.000"},
        {714, {0xC8}, 144, "200", "200"},
    };
    test::expectByteOrderCases(TitleTable715(), 715, cases);
}

TEST(Layout715, DomainNameEndsAtItsZeroByte) {
    ByteVector record(kSize, 0);
    test::putText(record, 559, "abc");
    // The name stops at byte 562. This text ends at 586, short of column 113's bytes.
    test::putText(record, 563, "junk after the zero byte");
    const Row row = decode(TitleTable715(), record);
    EXPECT_EQ(row.cell(112), "abc");
    EXPECT_EQ(row.cell(113), "0x000000000000");
}

TEST(Layout715, DomainNameFillingItsFieldRunsOn) {
    ByteVector record(kSize, 0);
    const std::string thirty(30, 'x');
    test::putText(record, 559, thirty);  // the zero byte at 589 ends it
    EXPECT_EQ(decode(TitleTable715(), record).cell(112), thirty);

    // A name with no zero byte runs on through the MAC field, whose text is unchanged.
    test::putText(record, 589, "MACMAC");
    // The name now covers 559 to 598 and ends at the zero byte at 599.
    test::putText(record, 595, "host");
    const Row row = decode(TitleTable715(), record);
    EXPECT_EQ(row.cell(112), thirty + "MACMAChost");
    EXPECT_EQ(row.cell(113), "0x4D41434D4143");
    EXPECT_EQ(row.cell(114), "host");
}

TEST(Layout715, DomainNameWithoutZeroByteStopsAtTheRecordEnd) {
    // 595 to 714 hold no zero byte, and the bytes after the record are not zero either.
    ByteVector buffer(kSize + 16, 'z');
    std::fill(buffer.begin(), buffer.begin() + 595, 0);
    Row row;
    // The view holds 715 of the buffer's 731 bytes, so column 114 gets 715 - 595 = 120 characters;
    // reading further would lengthen it.
    decodeRecord(TitleTable715(), Bytes(buffer.data(), kSize), context(), 145, row);
    EXPECT_EQ(row.cell(114), std::string(120, 'z'));
    EXPECT_EQ(row.cell(144), "122");  // 'z'
}

}  // namespace
}  // namespace tallyscope
