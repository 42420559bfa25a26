/*
 * Serves record bytes for ListedRecords::record() from one open file at a time. Where the index
 * locates records, read() fills a chunk that may cover several listed rows and recordIn() cuts
 * each record out of it; otherwise walkTo() lets the block walker find them. Changing files
 * discards both the chunk and the walker's position.
 */
#include "reader/listed_records.h"

#include <algorithm>

#include "reader/file_error.h"

namespace tallyscope {

void ListedRecords::openFile(std::size_t file) {
    if (open_ && file == file_) {
        return;
    }
    file_ = file;
    open_ = true;
    // holds() compares only the file number and offsets, so bytes left from the former file would
    // otherwise pass for this one's.
    chunkLength_ = 0;
    walker_.reset();
    try {
        fileHandle_ = RecordFile(index_.files()[file].path);
    } catch (const FileOpenError&) {
        fileHandle_ = RecordFile();  // its records read as empty
    }
}

void ListedRecords::read(const RecordLocation& location, std::uint64_t end) {
    openFile(location.file);
    const auto length = static_cast<std::size_t>(end - location.offset);
    if (chunk_.size() < length) {
        chunk_.resize(length);
    }
    chunkOffset_ = location.offset;
    chunkLength_ = fileHandle_.readAt(location.offset, chunk_.data(), length);
    bytesRead_ += chunkLength_;
}

Bytes ListedRecords::recordIn(const RecordLocation& location) const {
    if (!holds(location) || location.length == 0) {
        return {};
    }
    return Bytes(chunk_.data() + (location.offset - chunkOffset_), location.length);
}

Bytes ListedRecords::walkTo(std::uint64_t row, std::uint64_t lastRow) {
    const std::size_t file = index_.fileOfRow(row);
    const IndexedFile& indexed = index_.files()[file];
    openFile(file);
    const std::uint64_t local = row - indexed.firstRow;
    // For file rows 100 to 149, row 120 and lastRow 200, local is 20 and lastLocal is 49.
    const std::uint64_t lastLocal =
        std::min(lastRow, indexed.firstRow + indexed.rowCount - 1) - indexed.firstRow;
    try {
        if (!walker_.at(file, local)) {
            walker_.seek(index_, file, fileHandle_, local, lastLocal);
        }
        return walker_.take(lastLocation_);
    } catch (const FileReadError&) {
        if (!walker_.cutShort()) {
            throw;
        }
        lastLocation_ = RecordLocation{file, 0, 0};
        return {};  // read as a record the file no longer holds
    }
}

}  // namespace tallyscope
