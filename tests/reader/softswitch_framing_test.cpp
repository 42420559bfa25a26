// Catalogue entries 2, 4, 18 and 21: titles, the 64-byte header and whole records only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;

// Checks four catalogue entries that share a 64-byte header and differ in record size and columns.
// One table of expected values drives three tests: the entry's own fields, a file with two records
// and a part record opened through openFile and then decoded, and a file too short for a single
// record. The expected values are written out here rather than taken from the catalogue, so a
// change there has to be repeated here.
struct EntryCase {
    int index;
    const char* text;
    std::size_t record;
    std::size_t columns;
    const char* lastTitle;
};

const std::vector<EntryCase> kEntries = {
    {2, "HALVEX CX1 V2.0.0.5 SC", 715, 145, "bTpCtxSet"},
    {4, "HALVEX CX1 V2.0.1 SC", 715, 145, "bTpCtxSet"},
    {18, "HALVEX CX1 V2.0.1.03R2 SC863", 863, 165, "bInFFlag"},
    {21, "HALVEX CX1 V2.0.1.03R2 SC898", 898, 168, "bInFFlag"},
};

TEST(SoftswitchEntries, CatalogueRows) {
    for (const EntryCase& c : kEntries) {
        const CatalogueEntry& entry = test::entry(c.index);
        EXPECT_EQ(entry.text, c.text);
        EXPECT_EQ(entry.framing, Framing::Fixed);
        EXPECT_EQ(entry.headerSize, 64u);
        EXPECT_EQ(entry.recordSize, c.record);
        EXPECT_EQ(entry.neededSize, c.record);
        // Stops this test on a wrong count, before the first and last titles are compared.
        ASSERT_EQ(entry.columnCount(), c.columns);
        EXPECT_EQ(entry.titles.front(), "wBillVersion");
        EXPECT_EQ(entry.titles.back(), c.lastTitle);
    }
}

TEST(SoftswitchEntries, HeaderTwoRecordsAndAShortTail) {
    for (const EntryCase& c : kEntries) {
        const CatalogueEntry& entry = test::entry(c.index);
        // Header bytes 0xEE, then records whose wSeqNum (offset 10) is 1 and 2, then 100 bytes.
        ByteVector file(64, 0xEE);
        for (int seq = 1; seq <= 2; ++seq) {
            ByteVector record(c.record, 0);
            // The low byte of a two-byte number with the high byte first, which the decoder shows
            // as 1 or 2 in cell 5.
            record[11] = static_cast<std::uint8_t>(seq);
            file.insert(file.end(), record.begin(), record.end());
        }
        // Shorter than the smallest record here, 715 bytes, so it must not add a third row.
        file.insert(file.end(), 100, 0x11);
        test::TempDir dir;
        const std::string path = dir.write("calls.bin", file);

        const OpenResult result = openFile(entry, path);
        ASSERT_FALSE(result.error) << *result.error;
        ASSERT_EQ(result.index->rowCount(), 2u) << c.index;
        EXPECT_EQ(result.status, "Total count of records:2Bill's File is：" + path);

        RecordDecoder decoder(*result.index, test::context());
        Row row;
        for (std::uint64_t r = 0; r < 2; ++r) {
            ASSERT_TRUE(decoder.decodeRow(r, row));
            EXPECT_EQ(row.cellCount(), c.columns);
            // The record is zero here and the header is filled with 0xEE, so a reader that started
            // at byte 0 would fail on this cell.
            EXPECT_EQ(row.cell(0), "0x0000") << "entry " << c.index << " row " << r;
            EXPECT_EQ(row.cell(5), std::to_string(r + 1)) << "entry " << c.index;
        }
    }
}

TEST(SoftswitchEntries, FileOneByteShortOfARecordHasNoRows) {
    for (const EntryCase& c : kEntries) {
        test::TempDir dir;
        // For the 715-byte entries this is 778 bytes. The file opens, but has no whole record
        // after the header.
        const std::string path = dir.write("short.bin", ByteVector(64 + c.record - 1, 0));
        EXPECT_EQ(openFile(test::entry(c.index), path).index->rowCount(), 0u) << c.index;
    }
}

}  // namespace
}  // namespace tallyscope
