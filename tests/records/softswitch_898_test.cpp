// The 898-byte record: the LinkPhy number, the closing flags and the domain names' run-on.
#include "records/builtin_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::context;
using test::decode;

constexpr std::size_t kSize = 898;

TEST(Layout898, LinkPhyNumberAndClosingFlags) {
    ByteVector record(kSize, 0);
    test::put(record, 859, {0x31, 0x75, 0x09});
    test::put(record, 891, {7, 0x21, 0x43});
    test::put(record, 894, {1, 2, 3, 4});
    const std::vector<std::pair<std::size_t, const char*>> expected = {
        {160, ""},  {161, "13579"}, {162, "7"}, {163, "3412"},
        {164, "1"}, {165, "2"},     {166, "3"}, {167, "4"},
    };
    for (bool network : {true, false}) {
        const Row row = decode(TitleTable898(), record, context(network));
        for (const auto& [column, text] : expected) {
            const std::string want = column == 163 && !network ? "1234" : text;
            EXPECT_EQ(row.cell(column), want) << "column " << column;
        }
    }
}

TEST(Layout898, DomainNameWithoutZeroByteStopsAtTheRecordEnd) {
    ByteVector buffer(kSize + 64, 'q');
    std::fill(buffer.begin(), buffer.begin() + 595, 0);
    Row row;
    decodeRecord(TitleTable898(), Bytes(buffer.data(), kSize), context(), 168, row);
    EXPECT_EQ(row.cell(114), std::string(kSize - 595, 'q'));
    EXPECT_EQ(row.cell(167), "113");  // 'q'
}

TEST(Layout898, RunOnReadsEachRecordsOwnTail) {
    // The same 859 leading bytes, with a Tp domain name that has no zero byte in them: the
    // text runs into the bytes where the two records differ, so it differs too.
    ByteVector r863(863, 0), r898(kSize, 0);
    std::fill(r863.begin() + 595, r863.begin() + 859, 'n');
    std::fill(r898.begin() + 595, r898.begin() + 859, 'n');
    test::put(r898, 859, {'L', 'P', 'N'});
    EXPECT_EQ(decode(TitleTable863(), r863).cell(114), std::string(264, 'n'));
    EXPECT_EQ(decode(TitleTable898(), r898).cell(114), std::string(264, 'n') + "LPN");
}

}  // namespace
}  // namespace tallyscope
