// Turning indexed records into rows: one at a time by row number for the viewer, or all of
// them in order with large reads for an export.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/block_walker.h"
#include "reader/record_file.h"
#include "reader/record_index.h"
#include "records/decode_context.h"
#include "records/row.h"

namespace tallyscope {

// Decodes one record's bytes by the entry's layout or block format.
void decodeEntryRecord(const CatalogueEntry& entry, Bytes record, const DecodeContext& context,
                       Row& row);

// Appends the text that decodeEntryRecord gives column `column`, decoding that field alone.
void decodeEntryField(const CatalogueEntry& entry, Bytes record, const DecodeContext& context,
                      std::size_t column, CellText& out);

// Random access by row number. Not thread-safe: one per thread. Block files indexed by
// checkpoints are walked from the checkpoint before the row, or on from the row before.
class RecordDecoder {
  public:
    RecordDecoder(const RecordIndex& index, DecodeContext context);
    // Fills `row` with the row's cells. A record that can no longer be read (the file shrank
    // or vanished) gives empty cells and false.
    bool decodeRow(std::uint64_t rowNumber, Row& row);

  private:
    void openFile(std::size_t file);

    const RecordIndex& index_;
    DecodeContext context_;
    std::size_t openFile_ = SIZE_MAX;
    RecordFile file_;
    std::vector<std::uint8_t> buffer_;
    BlockWalker walker_;
};

// Every row in file order, or the rows of one range, read in large sequential chunks. Block
// files are walked block by block, so any index will do.
class RowStream {
  public:
    RowStream(const RecordIndex& index, DecodeContext context);
    // Rows `firstRow` to `endRow` - 1 only: no byte past the range's last record is read (in
    // block files, none past the checkpoint after it).
    RowStream(const RecordIndex& index, DecodeContext context, std::uint64_t firstRow,
              std::uint64_t endRow);
    // Goes on with rows `firstRow` to `endRow` - 1, keeping the read buffer.
    void restart(std::uint64_t firstRow, std::uint64_t endRow);
    // The next row; false after the last. Throws FileReadError when a file no longer holds the
    // records it was indexed with.
    bool next(Row& row);
    // The same without decoding: lastRecord() then holds the next record's bytes.
    bool nextRecord();
    std::uint64_t rowsRead() const { return nextRow_; }
    std::uint64_t bytesRead() const { return bytesRead_ + walker_.bytesRead(); }
    // Where the row the last next() gave lies, and its bytes (valid until the next call).
    const RecordLocation& lastLocation() const { return lastLocation_; }
    Bytes lastRecord() const { return lastRecord_; }

  private:
    void openFile(std::size_t file);
    const std::uint8_t* fetch(const RecordLocation& location);

    const RecordIndex& index_;
    DecodeContext context_;
    std::uint64_t nextRow_ = 0;
    std::uint64_t endRow_ = 0;
    std::uint64_t readLimit_ = 0;  // where reads of the open file stop: its size or the range's end
    std::size_t currentFile_ = 0;
    std::size_t fileCursor_ = 0;  // file of the next row, found without a search
    RecordFile file_;
    bool fileOpen_ = false;
    std::vector<std::uint8_t> chunk_;
    std::uint64_t chunkOffset_ = 0;
    std::size_t chunkLength_ = 0;
    std::uint64_t bytesRead_ = 0;
    BlockWalker walker_;
    bool rangeStarts_ = true;  // the next row is the first of a range
    RecordLocation lastLocation_;
    Bytes lastRecord_;
};

}  // namespace tallyscope
