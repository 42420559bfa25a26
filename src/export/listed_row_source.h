// The rows of a row list as an export's row source, in the list's order.
#pragma once

#include <cstdint>
#include <span>

#include "export/grid_export.h"
#include "reader/file_error.h"
#include "reader/listed_records.h"
#include "reader/record_decoder.h"

namespace tallyscope {

// Gives the rows whose numbers stand in a list, in list order, by fetching each record's bytes and
// decoding them into the caller's row. next() steps through the list and keeps the number, offset
// and bytes of the record it gave, and origin() answers from those, so it describes the latest row
// only. The index and the array behind the span are not copied and must outlive this object.
template <typename RowNumber>
class ListedRowSource : public RowSource {
  public:
    ListedRowSource(const RecordIndex& index, const DecodeContext& context,
                    std::span<const RowNumber> rows, Progress* progress)
        : index_(index), context_(context), rows_(rows), records_(index), progress_(progress) {}

    // Throws FileReadError when a file no longer holds the records it was indexed with.
    bool next(Row& row) override {
        if (next_ >= rows_.size()) {
            return false;
        }
        const std::uint64_t before = records_.bytesRead();
        const Bytes record = records_.record(rows_, next_);
        // Thrown before the position moves, so origin() still describes the row before.
        if (record.empty()) {
            const std::string& path = index_.files()[index_.fileOfRow(rows_[next_])].path;
            throw FileReadError("Cannot read file " + path +
                                ": it is shorter than when it was opened");
        }
        last_ = rows_[next_++];
        lastRecord_ = record;
        lastOffset_ = records_.lastLocation().offset;
        decodeEntryRecord(index_.entry(), record, context_, row);
        // Only growth of the reader's byte count is reported; a record that needed no further read
        // adds nothing.
        if (progress_ && records_.bytesRead() != before) {
            progress_->advance(records_.bytesRead() - before);
        }
        return true;
    }
    RecordOrigin origin() const override {
        if (next_ == 0) {
            return {};
        }
        const IndexedFile& file = index_.files()[index_.fileOfRow(last_)];
        // Record numbers count from 1 within their file: row 102 of a file whose first row is 100
        // is record 3.
        return {file.path, last_ - file.firstRow + 1, lastOffset_, lastRecord_};
    }
    const CatalogueEntry* entry() const override { return &index_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return rows_.size(); }
    std::uint64_t rowsRead() const { return next_; }

  private:
    const RecordIndex& index_;
    DecodeContext context_;
    std::span<const RowNumber> rows_;
    ListedRecords records_;
    Progress* progress_;
    std::size_t next_ = 0;
    std::uint64_t last_ = 0;  // the row the last next() gave
    std::uint64_t lastOffset_ = 0;
    Bytes lastRecord_;
};

}  // namespace tallyscope
