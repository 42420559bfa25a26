/*
 * Masks rows between a source and a writer, either one at a time in the caller's own row, or in
 * batches that are masked together and then handed out singly. The constructor settles which, from
 * the masking plan. origin() reads the row last given, so that row must still exist, unchanged,
 * when it is asked.
 */
#include "export/masked_rows.h"

#include <stdexcept>
#include <utility>

namespace tallyscope {

MaskedRows::MaskedRows(RowSource& rows, const Masking& masking, bool origins)
    : rows_(rows),
      masker_(masking),
      lookahead_(masking.plan.usesFf1() || masking.plan.usesHmac() ? kLookahead : 1),
      origins_(origins) {}

// Overwrites pending_ from the start, so it runs only when every earlier row has been given. With
// 20 rows the batches are 16, 4 and 0, and the empty one ends the reading; the source is therefore
// asked again after it has reported its end.
void MaskedRows::readAhead() {
    filled_ = 0;
    given_ = 0;
    std::array<Row*, kLookahead> rows;
    while (filled_ < lookahead_) {
        Pending& pending = pending_[filled_];
        if (!rows_.next(pending.row)) {
            break;
        }
        if (lookahead_ > 1 && origins_) {
            // Read ahead, the source's origin is that of a later row by the time it is asked.
            const RecordOrigin origin = rows_.origin();
            pending.file.assign(origin.file);
            pending.number = origin.number;
            pending.offset = origin.offset;
        }
        rows[filled_++] = &pending.row;
    }
    masker_.mask({rows.data(), filled_});
}

bool MaskedRows::next(Row& row) {
    if (lookahead_ == 1) {
        // Masked where it was decoded.
        if (!rows_.next(row)) {
            return false;
        }
        masker_.mask(row);
        lastRow_ = &row;
        return true;
    }
    if (given_ == filled_) {
        readAhead();
        if (filled_ == 0) {
            return false;
        }
    }
    Pending& pending = pending_[given_++];
    std::swap(row, pending.row);  // both keep their buffers for the next rows
    // The swap took only the row: the entry's file, number and offset stay as they are until the
    // next batch.
    lastPending_ = &pending;
    lastRow_ = &row;
    return true;
}

RecordOrigin MaskedRows::origin() const {
    if (lookahead_ > 1 && !origins_) {
        throw std::logic_error("the origins of masked rows read ahead were not kept");
    }
    RecordOrigin origin;
    if (lookahead_ > 1 && lastPending_) {
        origin = {lastPending_->file, lastPending_->number, lastPending_->offset, {}};
    } else {
        origin = rows_.origin();
    }
    if (lastRow_) {
        const std::string_view text = lastRow_->joined(lastRow_->cellCount());
        origin.bytes = Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    return origin;
}

}  // namespace tallyscope
