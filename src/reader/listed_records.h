// The records of a list of rows, read with one large read for rows that lie close together.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reader/block_walker.h"
#include "reader/record_file.h"
#include "reader/record_index.h"

namespace tallyscope {

// Not thread-safe: one per thread. Rows may come in any order; rows in ascending order are
// read sequentially, several at a time. Block files indexed by checkpoints are walked, which
// suits rows in ascending order: a row before the last one read is found again from its
// checkpoint.
class ListedRecords {
  public:
    explicit ListedRecords(const RecordIndex& index) : index_(index), walker_(kChunk) {}

    // The bytes of record rows[i], valid until the next call; `rows` is the whole list, so that
    // the rows after i can be read along with it. An empty span when the record can no longer
    // be read (the file shrank or vanished).
    template <typename RowNumber>
    Bytes record(std::span<const RowNumber> rows, std::size_t i) {
        if (!index_.locatesRecords()) {
            return walkTo(rows[i], walkEnd(rows, i));
        }
        lastLocation_ = index_.locate(rows[i]);
        if (!holds(lastLocation_)) {
            read(lastLocation_, readEnd(rows, i, lastLocation_));
        }
        return recordIn(lastLocation_);
    }
    // Where the record the last record() call gave lies.
    const RecordLocation& lastLocation() const { return lastLocation_; }
    std::uint64_t bytesRead() const { return bytesRead_ + walker_.bytesRead(); }

  private:
    static constexpr std::uint64_t kChunk = 1 << 20;

    bool holds(const RecordLocation& location) const {
        return open_ && location.file == file_ && location.offset >= chunkOffset_ &&
               location.offset + location.length <= chunkOffset_ + chunkLength_;
    }
    // The end of the furthest of the next rows that lies after this one in the same file, within
    // one chunk, as long as the listed records make up a quarter of what is read: checked at
    // 1, 2, 4 ... rows ahead, so a sparse list reads little more than its own records.
    template <typename RowNumber>
    std::uint64_t readEnd(std::span<const RowNumber> rows, std::size_t i,
                          const RecordLocation& location) const {
        std::uint64_t end = location.offset + location.length;
        for (std::size_t ahead = 1; i + ahead < rows.size(); ahead *= 2) {
            const RecordLocation next = index_.locate(rows[i + ahead]);
            const std::uint64_t nextEnd = next.offset + next.length;
            if (next.file != location.file || next.offset < location.offset ||
                nextEnd > location.offset + kChunk ||
                nextEnd - location.offset > 4 * (ahead + 1) * std::uint64_t{location.length}) {
                break;
            }
            end = nextEnd;
        }
        return end;
    }
    // The last of the next rows (1, 2, 4 ... ahead) that still rise from row i: how far a walk
    // may read ahead.
    template <typename RowNumber>
    static std::uint64_t walkEnd(std::span<const RowNumber> rows, std::size_t i) {
        std::uint64_t last = rows[i];
        for (std::size_t ahead = 1; i + ahead < rows.size() && ahead <= 4096; ahead *= 2) {
            if (rows[i + ahead] < last) {
                break;
            }
            last = rows[i + ahead];
        }
        return last;
    }
    void openFile(std::size_t file);
    void read(const RecordLocation& location, std::uint64_t end);
    Bytes recordIn(const RecordLocation& location) const;
    Bytes walkTo(std::uint64_t row, std::uint64_t lastRow);

    const RecordIndex& index_;
    RecordFile fileHandle_;
    bool open_ = false;
    std::size_t file_ = 0;
    std::vector<std::uint8_t> chunk_;
    std::uint64_t chunkOffset_ = 0;
    std::size_t chunkLength_ = 0;
    std::uint64_t bytesRead_ = 0;
    BlockWalker walker_;
    RecordLocation lastLocation_;
};

}  // namespace tallyscope
