/*
 * Makes the cells of a call from one row of the record index, on demand and behind a cache. A row
 * not cached is read through the stream, extracted into a reused call, numbered, masked if a plan
 * was given and laid out as cells. The stream, the call and the cache serve all rows, so calls
 * must not overlap.
 */
#include "gui/call_cells.h"

#include <numeric>

#include "export/call_rows.h"

namespace tallyscope::gui {
namespace {

constexpr std::size_t kCachedCalls = 512;

}  // namespace

// The parameter index is already moved from when the extractor is built, hence index_, which is
// declared before it.
CallCells::CallCells(std::shared_ptr<const RecordIndex> index, DecodeContext context,
                     std::shared_ptr<const Masking> masking)
    : index_(std::move(index)),
      context_(context),
      masking_(std::move(masking)),
      extractor_(index_->entry(), kAllCallRoles),
      columns_(callColumnTitles().size()),
      cache_(kCachedCalls) {
    std::iota(columns_.begin(), columns_.end(), std::size_t{0});
    if (masking_) {
        masker_.emplace(*masking_);
    }
}

const Row& CallCells::callRow(std::uint64_t row) {
    if (const Row* cached = cache_.find(row)) {
        return *cached;
    }
    // Entered before the read, so a row that fails is remembered too and not read again while it
    // stays cached.
    Row& cells = cache_.insert(row);
    if (row >= index_->rowCount()) {
        return cells;
    }
    // One record read: a range of one row reads no byte past it.
    try {
        if (!stream_) {
            stream_ = std::make_unique<RowStream>(*index_, context_, row, row + 1);
        } else {
            stream_->restart(row, row + 1);
        }
        if (!stream_->nextRecord()) {
            return cells;
        }
    } catch (const std::exception&) {
        stream_.reset();  // the file shrank or vanished: empty cells, as the records show
        return cells;
    }
    call_.clear();
    extractor_.read(stream_->lastRecord(), context_, call_);
    const std::size_t file = index_->fileOfRow(row);
    const IndexedFile& indexed = index_->files()[file];
    call_.file = static_cast<std::uint32_t>(file);
    // Counted from 1 within its file: with firstRow 100, row 102 is record 3.
    call_.record = row - indexed.firstRow + 1;
    // Masking comes before callToRow, so with a plan the cache holds masked text.
    if (masker_) {
        masker_->mask(call_);
    }
    callToRow(call_, indexed.path, columns_, cells);
    return cells;
}

QString CallCells::cell(std::uint64_t row, std::size_t column) {
    if (column >= columns_.size()) {
        return {};
    }
    const std::string_view text = callRow(row).cell(column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tallyscope::gui
