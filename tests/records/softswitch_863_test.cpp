// The 863-byte record: the fields after the 715-byte prefix and the domain names' run-on.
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

// Decodes 863-byte records that are zero except for a few chosen bytes, to pin where the fields
// after byte 715 start and how they are shown. The last two tests cover the text columns 112 and
// 114, which end at a zero byte or, failing that, at the end of the record.
constexpr std::size_t kSize = 863;

struct Case {
    std::size_t offset;
    std::vector<int> bytes;
    std::size_t column;
    const char* text;
};

TEST(Layout863, FieldsAfterThe715BytePrefix) {
    // Digits are packed low nibble first and a zero nibble ends them: 0x31, 0x75, 0x09 reads 1, 3,
    // 5, 7, 9, then stops. Nibbles 0xB and 0xC show as * and #. The two bytes at 822 are swapped
    // before reading, hence 3412.
    const std::vector<Case> cases = {
        {715, {7}, 145, "7"},
        {716, {200}, 146, "200"},
        {717, {3}, 147, "3"},
        {718, {0x31, 0x75, 0x09}, 148, "13579"},
        {750, {9}, 149, "9"},
        {753, {4}, 151, "4"},
        {754, {0x31, 0x75, 0x09}, 152, "13579"},
        {786, {255}, 153, "255"},
        {789, {0x31, 0x75, 0x09}, 155, "13579"},
        {821, {9}, 156, "9"},
        {822, {0x21, 0x43}, 157, "3412"},
        {824, {0x3B, 0xC2}, 158, "*32#"},
        {856, {1}, 159, "1"},
        {859, {1, 2, 3, 4}, 161, "1"},
        {859, {1, 2, 3, 4}, 162, "2"},
        {859, {1, 2, 3, 4}, 163, "3"},
        {859, {1, 2, 3, 4}, 164, "4"},
    };
    for (const Case& c : cases) {
        // A fresh zero record per case keeps one case's bytes out of another's columns.
        ByteVector record(kSize, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + c.offset);
        EXPECT_EQ(decode(TitleTable863(), record).cell(c.column), c.text) << "column " << c.column;
    }
}

TEST(Layout863, DomainNameLeavesTheMacAddressAlone) {
    ByteVector record(kSize, 0);
    test::putText(record, 559, "alpha");
    test::put(record, 589, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    const Row row = decode(TitleTable863(), record);
    EXPECT_EQ(row.cell(112), "alpha");
    EXPECT_EQ(row.cell(113), "0x001A2B3C4D5E");
}

TEST(Layout863, DomainNamesWithoutZeroByteStopAtTheRecordEnd) {
    struct RunOn {
        std::size_t zeroUpTo;  // bytes before this are zero, the rest of the buffer is 'q'
        std::size_t column;
        std::size_t length;
    };
    // The lengths are 863 - 595 = 268 and 863 - 559 = 304. The last case shows that column 114
    // still starts at 595 when the text of column 112 has already run through it.
    const std::vector<RunOn> cases = {
        {595, 114, kSize - 595},
        {559, 112, kSize - 559},
        {559, 114, kSize - 595},
    };
    for (const RunOn& c : cases) {
        ByteVector buffer(kSize + 64, 'q');
        std::fill(buffer.begin(), buffer.begin() + c.zeroUpTo, 0);
        Row row;
        decodeRecord(TitleTable863(), Bytes(buffer.data(), kSize), context(), 165, row);
        EXPECT_EQ(row.cell(c.column), std::string(c.length, 'q')) << "column " << c.column;
    }
}

}  // namespace
}  // namespace tallyscope
