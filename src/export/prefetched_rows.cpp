/*
 * Decodes rows ahead of their consumer: one thread pulls them from a RowSource into one of two
 * batches while next() hands out rows from the other. A batch's ready flag says whose turn it is:
 * clear, the reading thread may fill it; set, next() may take from it. The flags and the switch
 * between batches change under the mutex, while rows are copied without holding it. What the
 * source throws travels in its batch and comes out after the rows read before it.
 */
#include "export/prefetched_rows.h"

#include <algorithm>
#include <utility>

namespace tallyscope {

PrefetchedRows::PrefetchedRows(RowSource& source)
    : source_(source), entry_(source.entry()), rowCount_(source.rowCount()) {
    for (Batch& batch : batches_) {
        batch.textEnds.resize(kBatchRows);
        batch.cellsEnd.resize(kBatchRows);
        batch.marks.resize(kBatchRows);
        batch.origins.resize(kBatchRows);
        batch.byteEnds.resize(kBatchRows);
    }
    // Started last: the thread uses the sized batches at once, and from here on the source is its
    // alone.
    reader_ = std::thread([this] { read(); });
}

// Blocks until the reader leaves. stopping_ is looked at only between batches, so a fill under way
// runs to its end first, and the source must still exist until then.
PrefetchedRows::~PrefetchedRows() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void PrefetchedRows::add(Batch& batch, const Row& row) {
    const std::string_view text = row.joined(row.cellCount());
    batch.text.append(text);
    batch.text.push_back(Row::kSeparator);
    for (std::size_t c = 0; c < row.cellCount(); ++c) {
        const std::string_view cell = row.cell(c);
        // Ends count from the row's own text, not the batch's: cells "ab" and "c" give 2 and 4
        // wherever the row stands, so take() can copy them unchanged.
        batch.cellEnds.push_back(
            static_cast<std::uint32_t>(cell.data() - text.data() + cell.size()));
    }
    batch.textEnds[batch.count] = batch.text.size();
    batch.cellsEnd[batch.count] = batch.cellEnds.size();
    batch.marks[batch.count] = {row.hasFreeText(), row.freeTextCells()};
}

void PrefetchedRows::take(const Batch& batch, std::size_t index, Row& row) const {
    const std::size_t textBegin = index == 0 ? 0 : batch.textEnds[index - 1];
    const std::size_t cellsBegin = index == 0 ? 0 : batch.cellsEnd[index - 1];
    const std::size_t cells = batch.cellsEnd[index] - cellsBegin;
    row.clear();
    // A row without cells still left a separator in the text; skipping it gives back an empty row.
    if (cells > 0) {
        row.out().append(batch.text.data() + textBegin, batch.textEnds[index] - textBegin);
        std::copy_n(batch.cellEnds.data() + cellsBegin, cells, row.addCells(cells));
    }
    const Batch::Marks& marks = batch.marks[index];
    if (!marks.freeTextCells.empty()) {
        row.markFreeTextCells(marks.freeTextCells);
    } else if (marks.freeText) {
        row.markFreeText();
    }
}

void PrefetchedRows::fill(Batch& batch) {
    batch.count = 0;
    batch.last = false;
    batch.failure = nullptr;
    batch.bytes.clear();
    batch.text.clear();
    batch.cellEnds.clear();
    try {
        while (batch.count < kBatchRows) {
            if (!source_.next(scratch_)) {
                batch.last = true;
                break;
            }
            add(batch, scratch_);
            const RecordOrigin origin = source_.origin();
            batch.origins[batch.count] = origin;
            batch.bytes.insert(batch.bytes.end(), origin.bytes.begin(), origin.bytes.end());
            batch.byteEnds[batch.count] = batch.bytes.size();
            ++batch.count;
        }
    } catch (...) {
        batch.failure = std::current_exception();
        batch.last = true;
    }
    // The record bytes are where they stay only now that the batch is full.
    std::size_t begin = 0;
    // Ends of 5, 5 and 12 give spans of 5, 0 and 7 bytes.
    for (std::size_t i = 0; i < batch.count; ++i) {
        batch.origins[i].bytes = Bytes(batch.bytes.data() + begin, batch.byteEnds[i] - begin);
        begin = batch.byteEnds[i];
    }
}

void PrefetchedRows::read() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !ready_[filling_]; });
            if (stopping_) {
                return;
            }
        }
        Batch& batch = batches_[filling_];
        fill(batch);
        {
            const std::lock_guard lock(mutex_);
            ready_[filling_] = true;
            filling_ ^= 1;
        }
        changed_.notify_all();
        if (batch.last) {
            return;
        }
    }
}

bool PrefetchedRows::next(Row& row) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return ready_[taking_]; });
        }
        Batch& batch = batches_[taking_];
        if (taken_ < batch.count) {
            take(batch, taken_, row);
            ++taken_;
            return true;
        }
        // The last batch is not handed back, so further calls end the same way. A source of
        // exactly 2048 rows ends with a second, empty batch.
        if (batch.last) {
            if (batch.failure) {
                std::rethrow_exception(batch.failure);
            }
            return false;
        }
        {
            const std::lock_guard lock(mutex_);
            // From here the reader may overwrite the batch, and with it the bytes an earlier
            // origin() pointed to.
            ready_[taking_] = false;
            taking_ ^= 1;
            taken_ = 0;
        }
        changed_.notify_all();
    }
}

RecordOrigin PrefetchedRows::origin() const {
    return taken_ == 0 ? RecordOrigin{} : batches_[taking_].origins[taken_ - 1];
}

}  // namespace tallyscope
