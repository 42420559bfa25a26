// The check report: records, bytes left over, skipped blocks and per-column faults.
#include "detect/record_check.h"

#include <gtest/gtest.h>

#include "reader/open_commands.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::TempDir;

// Checks the figures of the report against files whose faults are known byte by byte. The tests
// take a sample file, change or append bytes at fixed places, write it to a temporary directory
// and pass its path to checkFile, which opens it as the given entry and runs checkIndex. The
// expected numbers follow from the record and block sizes, so they hold only while those layouts
// stay as they are.
CheckReport checkFile(int entryIndex, const std::string& path) {
    OpenResult opened = openPaths(test::entry(entryIndex), {path});
    EXPECT_FALSE(opened.error);
    return checkIndex(*opened.index, test::context());
}

TEST(RecordCheck, SampleFilesAreClean) {
    TempDir dir;
    for (int index : {0, 8, 15, 19}) {
        const std::string path = dir.write(
            std::to_string(index), samples::sampleFile(test::entry(index), 30, 2, test::context()));
        const CheckReport report = checkFile(index, path);
        EXPECT_TRUE(report.clean()) << index;
        EXPECT_EQ(report.records, 30u) << index;
        EXPECT_EQ(report.files.at(0).leftOver, 0u) << index;
    }
}

TEST(RecordCheck, FlagsTheFieldWithItsRecordOffsetAndBytes) {
    TempDir dir;
    ByteVector file = samples::sampleFile(test::entry(1), 3, 5, test::context());
    // sdnOpNo of the second record (bytes 13 to 44) gets a nibble 0xD among its digits.
    file[559 + 13] = 0xD3;
    // The 100 added zero bytes are fewer than a record, so they must be reported as left over and
    // not raise the record count.
    file.resize(file.size() + 100);
    const CheckReport report = checkFile(1, dir.write("sun.bill", file));
    EXPECT_FALSE(report.clean());
    EXPECT_EQ(report.records, 3u);
    EXPECT_EQ(report.flaggedRecords, 1u);
    EXPECT_EQ(report.files.at(0).leftOver, 100u);
    ASSERT_EQ(report.columns.size(), 1u);
    const ColumnFaults& column = report.columns[0];
    EXPECT_EQ(test::entry(1).titles[column.column], "sdnOpNo");
    ASSERT_EQ(column.examples.size(), 1u);
    // Records are numbered from 1, while the offset is that of the record in the file, not of the
    // field.
    EXPECT_EQ(column.examples[0].record, 2u);
    EXPECT_EQ(column.examples[0].offset, 559u);
    EXPECT_EQ(column.examples[0].hex.substr(0, 3), "D3 ");
    EXPECT_EQ(column.examples[0].reason, "digit nibble 13-15");
}

TEST(RecordCheck, TellsWhyBlocksHoldFewerRecords) {
    TempDir dir;
    ByteVector file = samples::sampleFile(test::entry(8), 4, 1, test::context());
    // The block arithmetic below needs all four records in a single 2048-byte block, so the test
    // stops here otherwise.
    ASSERT_EQ(file.size(), 2048u);
    const ByteVector good = file;
    // 20 is where the first record starts, so a block of this length holds none.
    ByteVector shortLength = good;  // BlockLength 20 with the records still there
    shortLength[13] = 0x00;
    shortLength[14] = 0x14;
    ByteVector unknown = good;  // the second record's kind byte becomes 0x70
    // The first record's kind decides its size: after a 0x10 record the second starts at 20 + 78 =
    // 98.
    const std::size_t second = 20 + (good[20] == 0x10 ? 78 : good[20] == 0x30 ? 160 : 106);
    unknown[second] = 0x70;
    ByteVector crossing(2048, 0);  // kind-0x30 records every 160 bytes: the 13th would cross
    crossing[13] = 0x08;
    // Records start at 20, 180 and so on up to 1940; the last would end at 2100, past 2048, so 12
    // are read.
    for (std::size_t p = 20; p < 2048; p += 160) {
        crossing[p] = 0x30;
    }
    ByteVector empty(2048, 0);
    for (const ByteVector* block : {&shortLength, &unknown, &crossing, &empty}) {
        file.insert(file.end(), block->begin(), block->end());
    }
    const CheckReport report = checkFile(8, dir.write("gb.bill", file));
    const BlockSkips& skips = report.files.at(0).blocks;
    EXPECT_EQ(skips.blocks, 5u);
    EXPECT_EQ(skips.shortLength, 1u);
    EXPECT_EQ(skips.unknownKind, 1u);
    EXPECT_EQ(skips.firstUnknownKind, 0x70u);
    EXPECT_EQ(skips.crossing, 1u);
    EXPECT_EQ(skips.emptyBlocks, 1u);
    // Blocks are counted from 0, and block 0 is the unchanged one.
    EXPECT_EQ(skips.firstProblemBlock, 1u);
    // Four from the good block, one before the unknown kind and twelve before the crossing; the
    // short and empty blocks add none.
    EXPECT_EQ(report.records, 4u + 1u + 12u);
    EXPECT_FALSE(report.clean());
}

TEST(RecordCheck, ReportsBlocksWhoseLengthIsNotWhereTheirRecordsEnd) {
    TempDir dir;
    ByteVector file = samples::sampleFile(test::entry(8), 4, 1, test::context());
    const std::uint16_t end = static_cast<std::uint16_t>(file[13] << 8 | file[14]);
    ByteVector second = file;
    // Both bytes are worked out from the sum, so a carry is kept: 0x01FC + 8 gives 0x02 and 0x04.
    second[13] = static_cast<std::uint8_t>((end + 8) >> 8);
    second[14] = static_cast<std::uint8_t>(end + 8);
    file.insert(file.end(), second.begin(), second.end());
    const CheckReport report = checkFile(8, dir.write("gb.bill", file));
    const BlockSkips& skips = report.files.at(0).blocks;
    EXPECT_EQ(report.records, 8u);  // its records are read all the same
    EXPECT_EQ(skips.wrongLength, 1u);
    EXPECT_EQ(skips.firstWrongLength, 1u);
    EXPECT_EQ(skips.firstWrongLengthSays, end + 8u);
    EXPECT_EQ(skips.firstWrongLengthEnd, end);
    EXPECT_FALSE(report.clean());
}

}  // namespace
}  // namespace tallyscope
