// The records of a block file in order, from any row, found from the index's checkpoints by
// scanning the blocks as they are read: no per-record index is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/record_file.h"
#include "reader/record_index.h"

namespace tallyscope {

// Not thread-safe: one per thread.
class BlockWalker {
  public:
    // Reads of at most `chunkBytes` (rounded down to whole blocks, at least one).
    explicit BlockWalker(std::size_t chunkBytes);

    // Moves to row `row` of file `file` of `index`, which must hold it, read through `handle`
    // (which must stay open while the walk goes on): on from where the walk stands when no
    // checkpoint lies between, else from the checkpoint before the row. Reads go no further
    // than the checkpoint after row `lastRow` (the last row the caller means to take), unless
    // take() is called past it. Throws FileReadError when the file no longer holds the row.
    void seek(const RecordIndex& index, std::size_t file, const RecordFile& handle,
              std::uint64_t row, std::uint64_t lastRow);
    // True when the walk stands at row `row` of file `file`, so take() gives that row.
    bool at(std::size_t file, std::uint64_t row) const {
        return positioned_ && file == file_ && row == row_;
    }
    // The record at the walk's row, valid until the walk reads again, and where it lies; then
    // moves to the next row. Throws FileReadError when the file no longer holds it.
    Bytes take(RecordLocation& location);
    // Forgets the position: the next walk starts with seek().
    void reset() { positioned_ = false; }
    // The bytes the records taken cover, from the start of the first taken after each seek
    // (or from the end of the record before, when the seek's row follows it) to the end of the
    // last: the blocks read only to find a row do not count.
    std::uint64_t bytesRead() const { return bytesRead_; }
    void clearBytesRead() { bytesRead_ = 0; }
    // True when the last FileReadError said that the file ended before the record.
    bool cutShort() const { return cutShort_; }
    // The block of the record take() gave last.
    std::uint32_t lastBlock() const { return lastBlock_; }
    std::uint8_t lastKind() const { return lastKind_; }

  private:
    void readMore();
    [[noreturn]] void shorter();
    // The block the walk stands in: that of the next record, or the next to read.
    std::uint64_t currentBlock() const {
        return next_ < refs_.size() ? refs_[next_].block : nextBlock_;
    }

    std::size_t chunkBlocks_;
    const BlockFormat* format_ = nullptr;
    const IndexedFile* indexed_ = nullptr;
    const RecordFile* handle_ = nullptr;
    std::size_t file_ = 0;
    bool positioned_ = false;
    bool cutShort_ = false;
    std::uint64_t row_ = 0;        // the file's row number of refs_[next_]
    std::uint64_t nextBlock_ = 0;  // the first block not read yet
    std::uint64_t endBlock_ = 0;   // reads stop before this block
    std::unique_ptr<std::uint8_t[]> chunk_;
    std::uint64_t chunkBlock_ = 0;  // the block chunk_ starts with
    std::vector<BlockRecordRef> refs_;
    std::size_t next_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t spanEnd_ = 0;  // where the bytes counted so far end
    std::uint32_t lastBlock_ = 0;
    std::uint8_t lastKind_ = 0;
};

}  // namespace tallyscope
