// Every catalogue entry against arbitrary bytes: each record gives a full row, nothing reads
// outside the bytes it is given (the sanitizer build checks that), and files of any length frame.
#include <gtest/gtest.h>

#include <random>

#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;

// Runs the catalogue's entries over meaningless bytes and checks the shape of the results, not
// their values. Records are decoded directly at full and shortened sizes, then whole random files
// are opened, streamed and read by row number. The byte maker takes a fill from 0 to 255 for
// uniform bytes, while a negative fill draws from the generator. Generators have fixed seeds, so a
// failure repeats as long as the order of draws is unchanged.
ByteVector randomBytes(std::mt19937& rng, std::size_t size, int fill) {
    ByteVector bytes(size);
    for (auto& b : bytes) {
        b = fill >= 0 ? static_cast<std::uint8_t>(fill) : static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

TEST(EveryEntry, CatalogueIsInIndexOrderWithTitles) {
    // Starting at -1 admits index 0, and the strict comparison also rejects a duplicate index.
    int previous = -1;
    for (const CatalogueEntry& entry : Catalogue()) {
        EXPECT_GT(entry.index, previous);
        previous = entry.index;
        EXPECT_FALSE(entry.titles.empty()) << entry.index;
        for (const std::string& title : entry.titles) {
            EXPECT_FALSE(title.empty()) << entry.index;
            EXPECT_NE(title.back(), ' ') << entry.index;
        }
    }
}

TEST(EveryEntry, AnyRecordBytesGiveAFullRow) {
    std::mt19937 rng(12345);
    for (const CatalogueEntry& entry : Catalogue()) {
        // Entries without framing have no record to decode; the file test below still opens them.
        if (entry.framing == Framing::None) {
            continue;
        }
        const std::size_t full = entry.framing == Framing::Fixed ? entry.recordSize : 221;
        for (int fill : {-1, 0x00, 0xFF, 0x20}) {
            // From a whole record, through one byte short and half, down to no bytes at all, where
            // the vector's data pointer may be null.
            for (std::size_t size : {full, full - 1, full / 2, std::size_t{1}, std::size_t{0}}) {
                const ByteVector record = randomBytes(rng, size, fill);
                // A new Row for each case, so the cell count cannot be left over from an earlier
                // decode.
                Row row;
                decodeEntryRecord(entry, Bytes(record.data(), record.size()), test::context(), row);
                EXPECT_EQ(row.cellCount(), entry.columnCount()) << entry.index << " " << size;
            }
        }
    }
}

TEST(EveryEntry, RandomFilesFrameAndDecodeEveryRow) {
    std::mt19937 rng(99);
    test::TempDir dir;
    for (const CatalogueEntry& entry : Catalogue()) {
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2047},
                                 std::size_t{2048 * 3 + 700}, std::size_t{20000}}) {
            // The entry index and size make the name unique, since all files share one folder.
            const std::string path =
                dir.write(std::to_string(entry.index) + "-" + std::to_string(size),
                          randomBytes(rng, size, -1));
            OpenResult opened = openFile(entry, path);
            ASSERT_FALSE(opened.error);
            RowStream stream(*opened.index, test::context());
            Row row;
            std::uint64_t rows = 0;
            while (stream.next(row)) {
                EXPECT_EQ(row.cellCount(), entry.columnCount());
                ++rows;
            }
            // The stream's rows and the count made when opening must agree, including for files
            // too short to hold a record.
            EXPECT_EQ(rows, opened.index->rowCount());
            RecordDecoder decoder(*opened.index, test::context());
            // With no rows, rows - 1 would wrap to the largest 64-bit number.
            if (rows > 0) {
                EXPECT_TRUE(decoder.decodeRow(rows - 1, row));
            }
        }
    }
}

}  // namespace
}  // namespace tallyscope
