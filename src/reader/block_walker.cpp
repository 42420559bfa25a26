/*
 * Walks a block file's records by reading chunks of whole blocks and scanning each block for
 * record references. seek() picks a checkpoint and counts rows forward to the wanted one, then
 * take() hands out records one by one; both call readMore() when the references run out. row_ and
 * next_ advance together, so row_ stays the row number of refs_[next_]. A failed read clears the
 * position, after which a new seek() is needed.
 */
#include "reader/block_walker.h"

#include <algorithm>
#include <memory>

#include "reader/file_error.h"

namespace tallyscope {
namespace {

constexpr std::size_t kBlock = BlockFormat::kBlockSize;

// The checkpoint at or before row `row`: the last one that counts no more rows than it.
std::uint64_t checkpointOf(const std::vector<std::uint64_t>& checkpoints, std::uint64_t row) {
    // Checkpoint k holds the number of rows before block k * kBlocksPerCheckpoint. With {0, 50,
    // 50, 90} and row 50, upper_bound() stops at index 3 and the result is 2, which skips the
    // stretch that holds no rows.
    const auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), row);
    return after == checkpoints.begin()
               ? 0
               : static_cast<std::uint64_t>(after - checkpoints.begin()) - 1;
}

}  // namespace

BlockWalker::BlockWalker(std::size_t chunkBytes)
    : chunkBlocks_(std::max<std::size_t>(1, chunkBytes / kBlock)) {}

void BlockWalker::seek(const RecordIndex& index, std::size_t file, const RecordFile& handle,
                       std::uint64_t row, std::uint64_t lastRow) {
    const IndexedFile& indexed = index.files()[file];
    const auto& checkpoints = indexed.blockCheckpoints;
    const std::uint64_t start = checkpointOf(checkpoints, row);
    // The stop is the checkpoint after lastRow, or the last whole block when that comes first. A
    // lastRow below row counts as row.
    const std::uint64_t end =
        std::min(indexed.size / kBlock,
                 (checkpointOf(checkpoints, std::max(row, lastRow)) + 1) * kBlocksPerCheckpoint);
    // Walking on reads no more than starting again from the row's checkpoint would.
    const bool walkOn = positioned_ && file == file_ && &indexed == indexed_ &&
                        &handle == handle_ && row >= row_ &&
                        start * kBlocksPerCheckpoint <= currentBlock();
    // Bytes are counted on from the last record taken only when this row follows it.
    const bool follows = walkOn && row == row_;
    if (walkOn) {
        // The chunk and its references stay in use; the stop only moves forward, so blocks already
        // planned for are still read.
        endBlock_ = std::max(endBlock_, end);
    } else {
        format_ = index.entry().blocks;
        indexed_ = &indexed;
        handle_ = &handle;
        file_ = file;
        nextBlock_ = start * kBlocksPerCheckpoint;
        endBlock_ = end;
        row_ = checkpoints.empty() ? 0 : checkpoints[start];
        refs_.clear();
        next_ = 0;
    }
    positioned_ = true;
    cutShort_ = false;
    while (row_ < row) {
        if (next_ == refs_.size()) {
            readMore();
        } else {
            ++next_;
            ++row_;
        }
    }
    // The wanted row may start in a block not read yet, and a chunk may hold no record at all, so
    // reading goes on until refs_[next_] exists; the span below needs it.
    while (next_ == refs_.size()) {
        readMore();
    }
    if (!follows) {
        spanEnd_ = std::uint64_t{refs_[next_].block} * kBlock + refs_[next_].offset;
    }
}

void BlockWalker::shorter() {
    positioned_ = false;
    cutShort_ = true;
    throw FileReadError("Cannot read file " + (indexed_ ? indexed_->path : std::string()) +
                        ": it is shorter than when it was opened");
}

void BlockWalker::readMore() {
    if (!format_ || !indexed_ || !handle_) {
        shorter();
    }
    const std::uint64_t fileBlocks = indexed_->size / kBlock;
    // An end reached before the file's own is extended by one chunk at a time.
    if (nextBlock_ >= endBlock_) {
        if (nextBlock_ >= fileBlocks) {
            shorter();
        }
        endBlock_ = std::min(fileBlocks, nextBlock_ + chunkBlocks_);  // taken past lastRow
    }
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunkBlocks_, endBlock_ - nextBlock_));
    if (!chunk_) {
        // Allocated once at its largest and not cleared: only the pages a read fills become
        // resident, and no smaller buffers are left behind as reads grow.
        chunk_ = std::make_unique_for_overwrite<std::uint8_t[]>(chunkBlocks_ * kBlock);
    }
    std::size_t whole = 0;
    try {
        // The division drops a block that was read only in part, so the scan sees whole blocks
        // only.
        whole = handle_->readAt(nextBlock_ * kBlock, chunk_.get(), count * kBlock) / kBlock;
    } catch (const FileReadError&) {
        positioned_ = false;
        throw;
    }
    if (whole == 0) {
        shorter();
    }
    refs_.clear();
    next_ = 0;
    for (std::size_t b = 0; b < whole; ++b) {
        // References carry block numbers of the file, not of the chunk, which is why take()
        // subtracts chunkBlock_ to find the bytes.
        format_->scanBlock(Bytes(chunk_.get() + b * kBlock, kBlock),
                           static_cast<std::uint32_t>(nextBlock_ + b), refs_);
    }
    chunkBlock_ = nextBlock_;
    nextBlock_ += whole;
    if (whole < count) {
        endBlock_ = nextBlock_;  // the file ends here now
    }
}

Bytes BlockWalker::take(RecordLocation& location) {
    while (next_ == refs_.size()) {
        readMore();
    }
    const BlockRecordRef& ref = refs_[next_];
    location.file = file_;
    location.offset = std::uint64_t{ref.block} * kBlock + ref.offset;
    location.length = ref.length;
    // Gaps between records count too: after a seek to offset 100, a record of 50 bytes adds 50,
    // and one at 160 with 40 bytes adds 200 - 150 = 50.
    bytesRead_ += location.offset + location.length - spanEnd_;
    spanEnd_ = location.offset + location.length;
    lastBlock_ = ref.block;
    lastKind_ = ref.kind;
    ++next_;
    ++row_;
    return Bytes(chunk_.get() + (std::uint64_t{ref.block} - chunkBlock_) * kBlock + ref.offset,
                 ref.length);
}

}  // namespace tallyscope
