/*
 * Answers why a cell's bytes are unexpected by checking its whole record once and remembering the
 * faults by row. The first question about a row reads the record from its file; later ones, for
 * any column, search the remembered list. One file is kept open between rows, since neighbouring
 * rows mostly share it.
 */
#include "gui/cell_faults.h"

#include "reader/file_error.h"

namespace tallyscope::gui {

CellFaults::CellFaults(std::shared_ptr<const RecordIndex> index, DecodeContext context)
    : index_(std::move(index)), context_(context) {}

std::string_view CellFaults::reason(std::uint64_t row, std::size_t column) {
    for (const FieldFault& fault : faultsOf(row)) {
        if (fault.column == column) {
            return fault.reason;
        }
    }
    return {};
}

const std::vector<FieldFault>& CellFaults::faultsOf(std::uint64_t row) {
    if (auto it = rows_.find(row); it != rows_.end()) {
        return it->second;
    }
    if (rows_.size() >= kRememberedRows) {
        rows_.clear();  // the rows shown next are found again, a screen at a time
    }
    // The entry is made before the read, so a row that can't be read is remembered as having no
    // faults.
    std::vector<FieldFault>& faults = rows_[row];
    if (!index_ || row >= index_->rowCount()) {
        return faults;
    }
    const RecordLocation location = index_->locate(row);
    try {
        if (location.file != openFile_) {
            // Cleared first: if opening throws, the next row must not take file_ for the file open
            // before.
            openFile_ = SIZE_MAX;
            file_ = RecordFile(index_->files()[location.file].path);
            openFile_ = location.file;
        }
        buffer_.resize(location.length);
        const std::size_t got = file_.readAt(location.offset, buffer_.data(), buffer_.size());
        // A record read short is not checked at all.
        if (got == location.length) {
            findRecordFaults(index_->entry(), Bytes(buffer_.data(), got), context_, faults);
        }
    } catch (const FileOpenError&) {
        // the file went away: its cells show as they decode, without tints
    }
    return faults;
}

}  // namespace tallyscope::gui
