// The rows of a record index as an export's row source, read sequentially.
#pragma once

#include "export/grid_export.h"
#include "reader/record_decoder.h"

namespace tallyscope {

class IndexRowSource : public RowSource {
  public:
    IndexRowSource(const RecordIndex& index, const DecodeContext& context, Progress* progress)
        : index_(index), stream_(index, context), progress_(progress) {}
    bool next(Row& row) override {
        const std::uint64_t before = stream_.bytesRead();
        const bool more = stream_.next(row);
        if (progress_ && stream_.bytesRead() != before) {
            progress_->advance(stream_.bytesRead() - before);
        }
        return more;
    }
    RecordOrigin origin() const override {
        const RecordLocation& location = stream_.lastLocation();
        const IndexedFile& file = index_.files()[location.file];
        return {file.path, stream_.rowsRead() - file.firstRow, location.offset,
                stream_.lastRecord()};
    }
    const CatalogueEntry* entry() const override { return &index_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return index_.rowCount(); }
    std::uint64_t rowsRead() const { return stream_.rowsRead(); }

  private:
    const RecordIndex& index_;
    RowStream stream_;
    Progress* progress_;
};

}  // namespace tallyscope
