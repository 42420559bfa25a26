// One worker's view of the records: the bytes of listed rows and the text of single fields.
#pragma once

#include <span>
#include <string_view>

#include "formatters/cell_text.h"
#include "query/row_selection.h"
#include "reader/listed_records.h"
#include "reader/record_decoder.h"
#include "records/row.h"

namespace tallyscope {

// Not thread-safe: one per worker thread.
class RecordCells {
  public:
    RecordCells(const RecordIndex& index, const DecodeContext& context)
        : index_(index), context_(context), records_(index) {}

    // Moves to record rows[i] (see ListedRecords::record).
    void load(std::span<const RowNumber> rows, std::size_t i) {
        record_ = records_.record(rows, i);
    }
    // The text of one column of the loaded record, valid until the next call.
    std::string_view cell(std::size_t column) {
        text_.clear();
        if (!record_.empty()) {
            decodeEntryField(index_.entry(), record_, context_, column, text_);
        }
        return text_.view();
    }
    // Every cell of the loaded record, as the grid shows them.
    const Row& row() {
        if (record_.empty()) {
            row_.clear();
            row_.padTo(index_.entry().columnCount());
        } else {
            decodeEntryRecord(index_.entry(), record_, context_, row_);
        }
        return row_;
    }
    std::uint64_t bytesRead() const { return records_.bytesRead(); }

  private:
    const RecordIndex& index_;
    DecodeContext context_;
    ListedRecords records_;
    Bytes record_;
    CellText text_;
    Row row_;
};

// Reports the bytes a worker read since the last call.
class BytesReported {
  public:
    void report(const RecordCells& cells, Progress* progress) {
        const std::uint64_t now = cells.bytesRead();
        if (progress && now > reported_) {
            progress->advance(now - reported_);
        }
        reported_ = now;
    }

  private:
    std::uint64_t reported_ = 0;
};

}  // namespace tallyscope
