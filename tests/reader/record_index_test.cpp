// The lazy index: lookups across files, and files that change after they were indexed.
#include "reader/record_index.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "reader/file_error.h"
#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::entry;
using test::TempDir;

// Builds files of 559-byte records that carry a known id, and checks how the index finds their
// rows. The index takes files in order and maps a row number to a file and offset. RecordDecoder
// then reads rows in any order and reports failure by its result, while RowStream reads them in
// sequence and throws when a file no longer holds what was indexed. The last test swaps in a small
// block format, where the index has to scan for records instead of computing their offsets.
ByteVector recordsWithIds(std::initializer_list<int> ids) {
    ByteVector file;
    for (int id : ids) {
        ByteVector record(559, 0);
        test::put(record, 2, {id >> 8, id & 0xFF});
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

std::vector<std::string> idsOf(const RecordIndex& index) {
    RowStream stream(index, test::context());
    std::vector<std::string> ids;
    Row row;
    while (stream.next(row)) {
        ids.emplace_back(row.cell(1));
    }
    return ids;
}

TEST(RecordIndex, LocatesRowsAcrossFilesWithEmptyOnesBetween) {
    TempDir dir;
    RecordIndex index(entry(1));
    index.addFile(dir.write("a", recordsWithIds({1, 2})));
    index.addFile(dir.write("b", ByteVector{}));
    // 100 bytes are less than one record, so this file adds no row, just like the empty one before
    // it.
    index.addFile(dir.write("c", ByteVector(100, 0)));
    index.addFile(dir.write("d", recordsWithIds({3})));
    ASSERT_EQ(index.rowCount(), 3u);
    // Files without rows keep their place in the list. Row 2 is therefore at the start of file 3,
    // and row 1 is the second record of file 0, at byte 559.
    EXPECT_EQ(index.locate(2).file, 3u);
    EXPECT_EQ(index.locate(2).offset, 0u);
    EXPECT_EQ(index.locate(1).offset, 559u);

    RecordDecoder decoder(index, test::context());
    Row row;
    std::vector<std::string> random;
    for (std::uint64_t r : {2, 0, 1}) {
        ASSERT_TRUE(decoder.decodeRow(r, row));
        random.emplace_back(row.cell(1));
    }
    EXPECT_EQ(random, (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(idsOf(index), (std::vector<std::string>{"1", "2", "3"}));
    // There are three rows, so row 3 is past the end. The decoder returns false but still fills
    // the row to all 112 columns, so a caller can read cells without checking.
    EXPECT_FALSE(decoder.decodeRow(3, row));
    EXPECT_EQ(row.cellCount(), 112u);
}

TEST(RecordIndex, FixedSizeIndexDoesNotGrowWithRecords) {
    TempDir dir;
    const std::string path = dir.file("huge");
    {
        ByteVector none;
        dir.write("huge", none);
    }
    // 5,590,000,000 bytes, more than 32 bits can hold, so the last row also proves that offsets
    // are 64-bit. The ll suffix keeps the product itself from overflowing an int.
    ASSERT_EQ(::truncate(path.c_str(), 559ll * 10'000'000), 0);  // sparse: no disk used
    RecordIndex index(entry(1));
    index.addFile(path);
    EXPECT_EQ(index.rowCount(), 10'000'000u);
    // For fixed-size records the offset is computed from the row number, so nothing is stored per
    // record.
    EXPECT_TRUE(index.files()[0].blockRecords.empty());
    RecordDecoder decoder(index, test::context());
    Row row;
    EXPECT_TRUE(decoder.decodeRow(9'999'999, row));
    EXPECT_EQ(row.cell(0), "0x0000");
}

TEST(RecordIndex, ShrunkOrVanishedFileGivesEmptyCellsAndAReportedShortRead) {
    TempDir dir;
    const std::string path = dir.write("a", recordsWithIds({1, 2, 3}));
    RecordIndex index(entry(1));
    index.addFile(path);
    // Cut after indexing, to 659 bytes: record 0 is whole, record 1 has 100 bytes left and record
    // 2 is gone. The index still counts three rows.
    ASSERT_EQ(::truncate(path.c_str(), 559 + 100), 0);

    RecordDecoder decoder(index, test::context());
    Row row;
    EXPECT_TRUE(decoder.decodeRow(0, row));
    EXPECT_FALSE(decoder.decodeRow(2, row));
    EXPECT_EQ(row.cellCount(), 112u);
    EXPECT_EQ(row.cell(1), "");

    RowStream stream(index, test::context());
    EXPECT_TRUE(stream.next(row));
    // A stream must not end quietly at the cut, or a short export would look complete. Only the
    // first row can be read before the exception.
    EXPECT_THROW(
        {
            while (stream.next(row)) {
            }
        },
        FileReadError);

    ::unlink(path.c_str());
    // A fresh decoder and stream have to open the path themselves, which an already open file
    // would not show after the unlink.
    RecordDecoder after(index, test::context());
    EXPECT_FALSE(after.decodeRow(0, row));
    RowStream gone(index, test::context());
    EXPECT_THROW(gone.next(row), FileReadError);
}

TEST(RecordIndex, AddFileRefusesDevicesAndMissingFiles) {
    RecordIndex index(entry(1));
    EXPECT_THROW(index.addFile("/dev/zero"), FileOpenError);
    EXPECT_THROW(index.addFile("/no/such/file"), FileOpenError);
    // A refused file leaves no entry behind.
    EXPECT_EQ(index.files().size(), 0u);
}

// A tiny block format: records of 100 bytes of kind 0x10 from offset 20, until a zero byte.
class FakeBlocks : public BlockFormat {
  public:
    void scanBlock(Bytes block, std::uint32_t number,
                   std::vector<BlockRecordRef>& out) const override {
        // The size is tested before block[p] is read, so the scan cannot run past the block. A
        // 2048-byte block has room for 20 records, the last at offset 1920.
        for (std::size_t p = 20; p + 100 <= block.size() && block[p] != 0; p += 100) {
            out.push_back({number, static_cast<std::uint16_t>(p), 100,
                           static_cast<std::uint8_t>(block[p] & 0xF0)});
        }
    }
    void decode(Bytes record, const DecodeContext&, std::size_t columns, Row& row) const override {
        // The first cell shows the length of the slice that was passed in, the second its tag
        // byte, so the test can tell which record was decoded.
        row.addCell(std::to_string(record.size()));
        row.addCell(std::to_string(record[1]));
        row.padTo(columns);
    }
};

TEST(RecordIndex, BlockFilesKeepOneRefPerRecord) {
    // The entry holds a plain pointer to the format, so it has to outlive the index and decoder.
    // The entry itself is a copy, which leaves the catalogue unchanged.
    static const FakeBlocks fake;
    CatalogueEntry blocks = entry(11);
    blocks.framing = Framing::Blocks;
    blocks.blocks = &fake;
    ByteVector file(2048 * 3 + 1000, 0);
    for (int b = 0; b < 3; ++b) {
        // Block b gets b + 1 records, 6 in all. Each is tagged b * 10 + r, so the second record of
        // block 2 reads 21.
        for (int r = 0; r <= b; ++r) {
            file[b * 2048 + 20 + r * 100] = 0x10;
            file[b * 2048 + 20 + r * 100 + 1] = static_cast<std::uint8_t>(b * 10 + r);
        }
    }
    file[3 * 2048 + 20] = 0x10;  // in the tail: ignored
    TempDir dir;
    RecordIndex index(blocks);
    index.addFile(dir.write("blocks", file));
    ASSERT_EQ(index.rowCount(), 6u);
    std::vector<std::string> seen;
    RowStream stream(index, test::context());
    Row row;
    while (stream.next(row)) {
        seen.emplace_back(row.cell(1));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "10", "11", "20", "21", "22"}));
    RecordDecoder decoder(index, test::context());
    // Row 0 is in block 0, rows 1 and 2 in block 1 and rows 3 to 5 in block 2, so row 4 is the
    // second record of block 2.
    ASSERT_TRUE(decoder.decodeRow(4, row));
    EXPECT_EQ(row.cell(0), "100");
    EXPECT_EQ(row.cell(1), "21");
}

}  // namespace
}  // namespace tallyscope
