// The rows of a record index as an export's row source, read sequentially.
#pragma once

#include <optional>

#include "export/grid_export.h"
#include "reader/record_decoder.h"

namespace tallyscope {

// Adapts a sequential record stream to the RowSource interface, over a whole index or a range of
// its rows. Each next() moves the stream on, and origin() then describes the row that call gave,
// so call it only after a next() that returned true. The index and any progress object are not
// owned and must outlive the source.
class IndexRowSource : public RowSource {
  public:
    IndexRowSource(const RecordIndex& index, const DecodeContext& context, Progress* progress)
        : index_(index), stream_(index, context), progress_(progress) {}
    // Rows `firstRow` to `endRow` - 1 only, telling no progress; restart() moves to others.
    IndexRowSource(const RecordIndex& index, const DecodeContext& context, std::uint64_t firstRow,
                   std::uint64_t endRow)
        : index_(index),
          stream_(index, context, firstRow, endRow),
          progress_(nullptr),
          rangeRows_(endRow - firstRow) {}
    void restart(std::uint64_t firstRow, std::uint64_t endRow) {
        stream_.restart(firstRow, endRow);
        // Unsigned, so `endRow` must not be below `firstRow`, or the count wraps to a huge value.
        rangeRows_ = endRow - firstRow;
    }
    bool next(Row& row) override {
        const std::uint64_t before = stream_.bytesRead();
        const bool more = stream_.next(row);
        // Reports only the growth: a count going from 4096 to 4224 advances by 128.
        if (progress_ && stream_.bytesRead() != before) {
            progress_->advance(stream_.bytesRead() - before);
        }
        return more;
    }
    RecordOrigin origin() const override {
        const RecordLocation& location = stream_.lastLocation();
        const IndexedFile& file = index_.files()[location.file];
        // With 100 rows before this file and 101 read, the record number is 1.
        return {file.path, stream_.rowsRead() - file.firstRow, location.offset,
                stream_.lastRecord()};
    }
    const CatalogueEntry* entry() const override { return &index_.entry(); }
    std::optional<std::uint64_t> rowCount() const override {
        // Tests whether a range is set, not its size, so an empty range gives 0 and not the
        // index's total.
        return rangeRows_ ? rangeRows_ : index_.rowCount();
    }
    std::uint64_t rowsRead() const { return stream_.rowsRead(); }
    std::uint64_t bytesRead() const { return stream_.bytesRead(); }

  private:
    const RecordIndex& index_;
    RowStream stream_;
    Progress* progress_;
    std::optional<std::uint64_t> rangeRows_;  // the range's row count, when the source has one
};

}  // namespace tallyscope
