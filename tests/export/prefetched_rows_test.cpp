// Rows read a batch ahead on a thread of their own come in order, with their origins, and a
// failure of the source comes after the rows read before it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "export/prefetched_rows.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

// Rows "0", "1", ... each from a record of its number's bytes; throws after `failAfter` rows.
class CountingRows : public RowSource {
  public:
    // With the default `failAfter` the source does not fail at the row counts used here.
    CountingRows(std::size_t rows, std::size_t failAfter = SIZE_MAX)
        : rows_(rows), failAfter_(failAfter) {}
    bool next(Row& row) override {
        // This check comes before the end check, so equal limits would throw rather than end.
        // `given_` stays put on a throw.
        if (given_ == failAfter_) {
            throw FileReadError("Cannot read file f: gone");
        }
        if (given_ == rows_) {
            return false;
        }
        row.clear();
        row.addCell(std::to_string(given_));
        // The length runs from 1 to 7 and the bytes hold the low eight bits of the number: row 300
        // has 7 bytes of 44.
        record_.assign(given_ % 7 + 1, static_cast<std::uint8_t>(given_));
        ++given_;
        return true;
    }
    RecordOrigin origin() const override {
        // `next()` has already counted the row, so after row "0" the number is 1 and the offset
        // 10.
        return {"f", given_, given_ * 10, Bytes(record_.data(), record_.size())};
    }
    std::optional<std::uint64_t> rowCount() const override { return rows_; }

  private:
    std::size_t rows_;
    std::size_t failAfter_;
    std::size_t given_ = 0;
    std::vector<std::uint8_t> record_;
};

TEST(PrefetchedRows, RowsAndOriginsInOrderAcrossBatches) {
    // The counts cover an empty source, a single row, both sides of 2048, and several times that.
    for (const std::size_t count : {0, 1, 2047, 2048, 2049, 10000}) {
        CountingRows source(count);
        PrefetchedRows rows(source);
        EXPECT_EQ(rows.rowCount(), count);
        Row row;
        std::size_t seen = 0;
        while (rows.next(row)) {
            ASSERT_EQ(row.cell(0), std::to_string(seen));
            // The origin must belong to the row just returned, even when the source has been read
            // further ahead.
            const RecordOrigin origin = rows.origin();
            ASSERT_EQ(origin.number, seen + 1);
            ASSERT_EQ(origin.offset, (seen + 1) * 10);
            ASSERT_EQ(origin.bytes.size(), seen % 7 + 1);
            ASSERT_EQ(origin.bytes.front(), static_cast<std::uint8_t>(seen));
            ++seen;
        }
        EXPECT_EQ(seen, count);
        // Asking again after the end must still answer false.
        EXPECT_FALSE(rows.next(row));
    }
}

TEST(PrefetchedRows, AFailureComesAfterTheRowsBeforeIt) {
    // 3000 is not a multiple of 2048, so the failure does not fall on such an edge.
    CountingRows source(10000, 3000);
    PrefetchedRows rows(source);
    Row row;
    std::size_t seen = 0;
    EXPECT_THROW(
        {
            while (rows.next(row)) {
                ++seen;
            }
        },
        FileReadError);
    EXPECT_EQ(seen, 3000u);
}

TEST(PrefetchedRows, LeftEarlyItStopsItsThread) {
    CountingRows source(100000);
    PrefetchedRows rows(source);
    Row row;
    // One row of 100000 is taken. `rows` is then destroyed before `source`, because it was
    // declared later, so a thread still reading the source has to be done by that point.
    ASSERT_TRUE(rows.next(row));
}

}  // namespace
}  // namespace tallyscope
