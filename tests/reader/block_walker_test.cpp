// Block files indexed with checkpoints only: the records walked from a checkpoint are the ones
// the full index locates, from any row, and a file that changes is reported.
#include "reader/block_walker.h"

#include <unistd.h>

#include <random>

#include <gtest/gtest.h>

#include "export/listed_row_source.h"
#include "query/condition.h"
#include "query/filter.h"
#include "query/value_counts.h"
#include "reader/file_error.h"
#include "reader/record_anatomy.h"
#include "reader/record_decoder.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::entry;
using test::TempDir;

// Checks that an index holding only block checkpoints behaves like one that locates each record. A
// sample file with record-free blocks spliced in is added to both kinds of index, and random
// access through the full index gives the expected rows. Those rows are then compared with what
// streams, decoders, filters, value counts, listed exports and record inspection return through
// the sparse index. Row numbers are the shared key, so both indexes must receive the same files in
// the same order. A further test truncates a file after indexing, and the last covers fixed-size
// records, which can be located under either block indexing.
constexpr std::size_t kBlock = BlockFormat::kBlockSize;

// A sample block file with blocks that hold no record at checkpoint boundaries and around them:
// an empty one, one of random bytes, one whose block length says it has none.
ByteVector blockFileWithGaps(int type, std::size_t records, std::uint64_t seed) {
    // The seed drives both the sample records and the noise block, so a failing case repeats with
    // the same bytes.
    ByteVector file = samples::sampleFile(entry(type), records, seed);
    std::mt19937 rng(static_cast<std::uint32_t>(seed));
    ByteVector noise(kBlock);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(rng());
    }
    ByteVector shortBlock(kBlock, 0x10);
    shortBlock[13] = 0;
    shortBlock[14] = 20;
    // Goes from the highest block to the lowest, so each insertion point still counts blocks of
    // the original sample. Earlier insertions move up as lower ones go in: in a long enough file
    // the five blocks end at positions 31, 33, 35, 67 and 100.
    for (std::size_t block : {96u, 64u, 33u, 32u, 31u}) {
        // The first arm is a temporary, so the whole expression yields a new vector, which the
        // const reference keeps alive until the end of the loop body.
        const ByteVector& insert = block == 32   ? ByteVector(kBlock, 0)
                                   : block == 64 ? shortBlock
                                                 : noise;
        // The clamp keeps the iterator within the vector for a sample with fewer blocks than the
        // insertion point; the block is then appended.
        file.insert(
            file.begin() + static_cast<std::ptrdiff_t>(std::min(block * kBlock, file.size())),
            insert.begin(), insert.end());
    }
    file.insert(file.end(), 700, 0x30);  // a tail shorter than a block
    return file;
}

// One set of files under two indexings; a row number means the same record in both as long as
// files are added through addToBoth.
struct IndexedBoth {
    RecordIndex full;
    RecordIndex sparse;
};

void addToBoth(IndexedBoth& both, const std::string& path) {
    both.full.addFile(path);
    both.sparse.addFile(path);
}

// Drains the stream from its current position. Locations, when asked for, are taken right after
// each next(), so where[i] belongs to rows[i].
std::vector<std::string> rowsOf(RowStream& stream, std::vector<RecordLocation>* where = nullptr) {
    std::vector<std::string> rows;
    Row row;
    while (stream.next(row)) {
        rows.emplace_back(row.joined(row.cellCount()));
        if (where) {
            where->push_back(stream.lastLocation());
        }
    }
    return rows;
}

// The rows of a block file by random access through the full index.
std::vector<std::string> rowsByNumber(const RecordIndex& full) {
    std::vector<std::string> rows;
    RecordDecoder decoder(full, test::context());
    Row row;
    for (std::uint64_t r = 0; r < full.rowCount(); ++r) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(decoder.decodeRow(r, row));
        rows.emplace_back(row.joined(row.cellCount()));
    }
    return rows;
}

TEST(BlockWalker, CheckpointsGiveTheRowsOfTheFullIndexFromAnyRow) {
    for (int type : {8, 17, 19}) {
        TempDir dir;
        IndexedBoth both{RecordIndex(entry(type), BlockIndexing::EachRecord),
                         RecordIndex(entry(type), BlockIndexing::Checkpoints)};
        addToBoth(both, dir.write("a", blockFileWithGaps(type, 2500, 1)));
        // Sits between two files with records, so a range running from the first file to the third
        // has to pass over a file that adds no rows.
        addToBoth(both, dir.write("b", ByteVector(kBlock * 3, 0)));  // no record
        addToBoth(both, dir.write("c", blockFileWithGaps(type, 40, 2)));
        const RecordIndex& full = both.full;
        const RecordIndex& sparse = both.sparse;
        // Fatal, since the ranges below are built from the full index's row numbers and used on
        // the sparse one.
        ASSERT_EQ(sparse.rowCount(), full.rowCount()) << type;
        ASSERT_GT(full.rowCount(), 2500u);
        EXPECT_FALSE(sparse.locatesRecords());
        EXPECT_THROW(sparse.locate(0), NoRecordLocations);
        for (std::size_t f = 0; f < full.files().size(); ++f) {
            const IndexedFile& file = sparse.files()[f];
            EXPECT_TRUE(file.blockRecords.empty());
            // Whole blocks only: the division drops the 700-byte tail. The count below rounds up,
            // so a last group with fewer blocks than kBlocksPerCheckpoint still has its
            // checkpoint.
            const std::uint64_t blocks = file.size / kBlock;
            EXPECT_EQ(file.blockCheckpoints.size(),
                      (blocks + kBlocksPerCheckpoint - 1) / kBlocksPerCheckpoint);
            EXPECT_EQ(file.blockCheckpoints, full.files()[f].blockCheckpoints);
        }

        const std::vector<std::string> expected = rowsByNumber(full);
        RowStream whole(sparse, test::context());
        EXPECT_EQ(rowsOf(whole), expected) << type;

        // Ranges that start and end on each side of checkpoints, in a file and across files,
        // one stream restarted for each as an export's thread does.
        const std::vector<std::uint64_t>& marks = full.files()[0].blockCheckpoints;
        // The last range starts two rows before the third file. The second file has no rows, so
        // those two are the last rows of the first file.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
            {0, 1},
            {marks[1] - 1, marks[1] + 1},
            {marks[1], marks[2]},
            {marks[2] + 1, marks[3]},
            {5, full.rowCount() - 3},
            {full.files()[2].firstRow - 2, full.rowCount()}};
        // Starts with the empty range 0 to 0; restart() supplies each real range, and nothing of
        // the previous one may show in the rows, locations or byte count.
        RowStream stream(sparse, test::context(), 0, 0);
        for (const auto& [first, end] : ranges) {
            stream.restart(first, end);
            std::vector<RecordLocation> where;
            const std::vector<std::string> got = rowsOf(stream, &where);
            ASSERT_EQ(got,
                      std::vector<std::string>(expected.begin() + first, expected.begin() + end))
                << "type " << type << " rows " << first << " to " << end;
            for (std::size_t i = 0; i < where.size(); ++i) {
                // The stream's i-th row is row first + i of the whole index, so the full index can
                // say where it must have been found.
                const RecordLocation located = full.locate(first + i);
                EXPECT_EQ(where[i].file, located.file);
                EXPECT_EQ(where[i].offset, located.offset);
                EXPECT_EQ(where[i].length, located.length);
            }
            // The bytes counted are those from the range's first record to its last, in one file.
            const RecordLocation a = full.locate(first);
            // Needs a range with at least one row, which each of the six has. For the range 0 to 1
            // both locations are the same record, and the expected byte count is just its length.
            const RecordLocation b = full.locate(end - 1);
            if (a.file == b.file) {
                EXPECT_EQ(stream.bytesRead(), b.offset + b.length - a.offset);
            }
        }
    }
}

TEST(BlockWalker, RandomAccessAndQueriesThroughCheckpoints) {
    TempDir dir;
    IndexedBoth both{RecordIndex(entry(19), BlockIndexing::EachRecord),
                     RecordIndex(entry(19), BlockIndexing::Checkpoints)};
    addToBoth(both, dir.write("a", blockFileWithGaps(19, 2500, 4)));
    addToBoth(both, dir.write("b", blockFileWithGaps(19, 700, 5)));
    const RecordIndex& full = both.full;
    const RecordIndex& sparse = both.sparse;
    const std::vector<std::string> expected = rowsByNumber(full);
    const std::uint64_t count = full.rowCount();

    // Down, up, and jumps to pages anywhere, across the files.
    std::vector<std::uint64_t> order;
    for (std::uint64_t r = 0; r < count; ++r) {
        order.push_back(r);
    }
    // The decrement happens inside the test, so the unsigned counter visits count - 1 down to 0
    // and the loop ends without using a wrapped value.
    for (std::uint64_t r = count; r-- > 0;) {
        order.push_back(r);
    }
    std::mt19937_64 rng(9);
    for (int page = 0; page < 50; ++page) {
        const std::uint64_t first = rng() % count;
        // A page is up to 40 rows and is cut at the last row when it starts near the end.
        for (std::uint64_t r = first; r < std::min(count, first + 40); ++r) {
            order.push_back(r);
        }
    }
    // One decoder serves the whole order, so whatever it keeps between calls must stay right
    // across backward steps, jumps and changes of file.
    RecordDecoder decoder(sparse, test::context());
    Row row;
    for (std::uint64_t r : order) {
        ASSERT_TRUE(decoder.decodeRow(r, row));
        ASSERT_EQ(row.joined(row.cellCount()), expected[r]) << "row " << r;
    }

    // The query engine on all cores, and a listed export in any order, as through the full index.
    const Condition condition = parseCondition(entry(19), "PartType!=0x30");
    const RowList fullKept =
        filterRows(full, test::context(), {&condition, 1}, RowSelection::all(count), nullptr, 4);
    EXPECT_EQ(
        filterRows(sparse, test::context(), {&condition, 1}, RowSelection::all(count), nullptr, 4),
        fullKept);
    // The filter has to keep some rows and drop some; otherwise equal results would say little
    // about the condition being evaluated on the right records.
    ASSERT_GT(fullKept.size(), 100u);
    ASSERT_LT(fullKept.size(), count);
    // Both calls count over the rows kept through the full index, so a difference can come only
    // from the index used to read them.
    const auto counted = [&](const RecordIndex& index) {
        std::vector<std::pair<std::string, std::uint64_t>> values;
        for (const ValueCount& v :
             countValues(index, test::context(), 0, RowSelection::of(fullKept), 0, nullptr, 4)
                 .values) {
            values.emplace_back(v.value, v.count);
        }
        return values;
    };
    EXPECT_EQ(counted(sparse), counted(full));
    // Kept rows in descending order, then ascending, then 0, 1, 0. The list therefore holds
    // duplicates and backward steps, and the source must give one row per entry in list order.
    RowList listed(fullKept.rbegin(), fullKept.rend());
    listed.insert(listed.end(), fullKept.begin(), fullKept.end());
    for (const RowNumber r : {0u, 1u, 0u}) {
        listed.push_back(r);
    }
    ListedRowSource<RowNumber> source(sparse, test::context(), listed, nullptr);
    for (const RowNumber r : listed) {
        ASSERT_TRUE(source.next(row));
        ASSERT_EQ(row.joined(row.cellCount()), expected[r]) << "row " << r;
        const RecordLocation located = full.locate(r);
        EXPECT_EQ(source.origin().offset, located.offset);
        // The source names its file by path while a location holds a position in files(), so the
        // position is looked up before comparing.
        EXPECT_EQ(source.origin().file, full.files()[located.file].path);
    }
    EXPECT_FALSE(source.next(row));

    // A record laid open, as `show` and the inspector lay it.
    for (std::uint64_t r : {std::uint64_t{0}, count / 2, full.files()[1].firstRow, count - 1}) {
        const auto a = inspectRecord(full, r, test::context());
        const auto b = inspectRecord(sparse, r, test::context());
        // Both results are dereferenced below, so an absent one has to end the test here.
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->fileOffset, a->fileOffset);
        EXPECT_EQ(b->bytes, a->bytes);
        EXPECT_EQ(b->block, a->block);
        EXPECT_EQ(b->kind, a->kind);
        ASSERT_EQ(b->fields.size(), a->fields.size());
        for (std::size_t c = 0; c < a->fields.size(); ++c) {
            EXPECT_EQ(b->fields[c].text, a->fields[c].text);
            EXPECT_EQ(b->fields[c].offset, a->fields[c].offset);
        }
    }
}

TEST(BlockWalker, FileCutAfterIndexingIsReported) {
    TempDir dir;
    const ByteVector bytes = blockFileWithGaps(8, 2500, 3);
    const std::string path = dir.write("a", bytes);
    RecordIndex index(entry(8), BlockIndexing::Checkpoints);
    index.addFile(path);
    // Cuts the file on disk after indexing, so the index still holds the row count and size of the
    // whole file.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
    RowStream stream(index, test::context());
    Row row;
    std::uint64_t rows = 0;
    try {
        while (stream.next(row)) {
            ++rows;
        }
        // Reached only if the stream ends without throwing, which would pass a cut file off as a
        // complete one.
        FAIL() << "no error after " << rows << " rows";
    } catch (const FileReadError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot read file " + path + ": it is shorter than when it was opened");
    }
    // Rows ahead of the cut are still delivered before the error, but not as many as were indexed.
    EXPECT_GT(rows, 0u);
    EXPECT_LT(rows, index.rowCount());

    // Random access shows the rows past the cut as records that can no longer be read.
    RecordDecoder decoder(index, test::context());
    EXPECT_TRUE(decoder.decodeRow(0, row));
    EXPECT_FALSE(decoder.decodeRow(index.rowCount() - 1, row));
    // A failed decode still fills the row to the entry's full column count, so code that walks the
    // columns needs no special case.
    EXPECT_EQ(row.cellCount(), entry(8).columnCount());
    // Reading an early row again shows that the failure did not leave the decoder unusable.
    EXPECT_TRUE(decoder.decodeRow(1, row));
}

TEST(BlockWalker, FixedSizeFilesLocateRecordsWhateverTheBlockIndexing) {
    TempDir dir;
    RecordIndex index(entry(0), BlockIndexing::Checkpoints);
    index.addFile(dir.write("a", samples::sampleFile(entry(0), 3, 1)));
    EXPECT_TRUE(index.locatesRecords());
    // Rows count from 0, so row 2 follows the 64-byte header and two records of 559 bytes: 64 +
    // 1118 = 1182.
    EXPECT_EQ(index.locate(2).offset, 64u + 2 * 559);
}

}  // namespace
}  // namespace tallyscope
