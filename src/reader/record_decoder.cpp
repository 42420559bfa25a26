/*
 * Turns indexed records into rows in two ways that share decodeEntryRecord(). RecordDecoder
 * fetches one row by number and answers a record it cannot read with empty cells and false;
 * RowStream moves forward through a range with large reads and throws FileReadError instead. In
 * both, openFile() must run before a read, since it resets the walker and, in RowStream, empties
 * the chunk and sets the read limit. Block files go through a BlockWalker in RowStream, and in
 * RecordDecoder when the index cannot locate single records.
 */
#include "reader/record_decoder.h"

#include <algorithm>

#include "reader/file_error.h"

namespace tallyscope {
namespace {

constexpr std::size_t kChunkSize = 4 << 20;
// How far a walk to one row reads on, for the rows of the page shown after it.
constexpr std::size_t kWalkChunkSize = 128 << 10;
constexpr std::uint64_t kRowsAhead = 64;

}  // namespace

void decodeEntryRecord(const CatalogueEntry& entry, Bytes record, const DecodeContext& context,
                       Row& row) {
    // Clearing first and padding last fills the row up to columnCount() cells even when the entry
    // has neither a layout nor a block format.
    row.clear();
    if (entry.framing == Framing::Fixed && entry.layout) {
        decodeRecord(*entry.layout, record, context, entry.columnCount(), row);
    } else if (entry.framing == Framing::Blocks && entry.blocks) {
        entry.blocks->decode(record, context, entry.columnCount(), row);
    }
    row.padTo(entry.columnCount());
}

void decodeEntryField(const CatalogueEntry& entry, Bytes record, const DecodeContext& context,
                      std::size_t column, CellText& out) {
    if (column >= entry.columnCount()) {
        return;
    }
    if (entry.framing == Framing::Fixed && entry.layout) {
        decodeField(*entry.layout, column, record, context, out);
    } else if (entry.framing == Framing::Blocks && entry.blocks) {
        entry.blocks->decodeColumn(record, context, column, out);
    }
}

RecordDecoder::RecordDecoder(const RecordIndex& index, DecodeContext context)
    : index_(index), context_(context), walker_(kWalkChunkSize) {}

void RecordDecoder::openFile(std::size_t file) {
    if (file == openFile_) {
        return;
    }
    // Noted before the attempt, so a file that fails to open is not tried again for each further
    // row of it; its rows come back empty from the closed RecordFile.
    openFile_ = file;
    walker_.reset();
    try {
        file_ = RecordFile(index_.files()[file].path);
    } catch (const FileOpenError&) {
        file_ = RecordFile();
    }
}

bool RecordDecoder::decodeRow(std::uint64_t rowNumber, Row& row) {
    row.clear();
    const std::size_t columns = index_.entry().columnCount();
    if (rowNumber >= index_.rowCount()) {
        row.padTo(columns);
        return false;
    }
    if (!index_.locatesRecords()) {
        const std::size_t file = index_.fileOfRow(rowNumber);
        const IndexedFile& indexed = index_.files()[file];
        const std::uint64_t local = rowNumber - indexed.firstRow;
        openFile(file);
        Bytes record;
        try {
            // Rows asked for in order continue the walk. After a jump, seek() also gets the last
            // row worth reading for: local row 10 of 50 gives 49, not 74.
            if (!walker_.at(file, local)) {
                walker_.seek(index_, file, file_, local,
                             std::min(local + kRowsAhead, indexed.rowCount - 1));
            }
            RecordLocation location;
            record = walker_.take(location);
        } catch (const FileReadError&) {
            row.padTo(columns);  // shown like a record the file no longer holds
            return false;
        }
        decodeEntryRecord(index_.entry(), record, context_, row);
        return true;
    }
    const RecordLocation location = index_.locate(rowNumber);
    openFile(location.file);
    buffer_.resize(location.length);
    std::size_t got = 0;
    try {
        got = file_.readAt(location.offset, buffer_.data(), location.length);
    } catch (const FileReadError&) {
        got = 0;  // shown like a record the file no longer holds
    }
    if (got < location.length) {
        row.padTo(columns);
        return false;
    }
    decodeEntryRecord(index_.entry(), Bytes(buffer_.data(), location.length), context_, row);
    return true;
}

RowStream::RowStream(const RecordIndex& index, DecodeContext context)
    : RowStream(index, context, 0, index.rowCount()) {}

RowStream::RowStream(const RecordIndex& index, DecodeContext context, std::uint64_t firstRow,
                     std::uint64_t endRow)
    : index_(index),
      context_(context),
      nextRow_(firstRow),
      endRow_(std::min(endRow, index.rowCount())),
      walker_(kChunkSize) {}

void RowStream::restart(std::uint64_t firstRow, std::uint64_t endRow) {
    nextRow_ = firstRow;
    endRow_ = std::min(endRow, index_.rowCount());
    // A fixed-size file is opened again, for the new range's read limit; in a block file, a
    // range that starts where the last one ended walks on without reading its blocks again.
    if (index_.entry().framing != Framing::Blocks) {
        fileOpen_ = false;
    }
    // The cursor only moves forward in nextRecord(), and the new range may begin in an earlier
    // file.
    fileCursor_ = 0;
    bytesRead_ = 0;
    walker_.clearBytesRead();
    // Makes nextRecord() call seek() even where the walker already stands at the row, to pass on
    // the new range's last row.
    rangeStarts_ = true;
}

void RowStream::openFile(std::size_t file) {
    if (fileOpen_ && file == currentFile_) {
        return;
    }
    const IndexedFile& indexed = index_.files()[file];
    currentFile_ = file;
    walker_.reset();
    try {
        file_ = RecordFile(indexed.path);
    } catch (const FileOpenError&) {
        throw FileReadError("Cannot read file " + indexed.path + ": it can no longer be opened");
    }
    fileOpen_ = true;
    chunkLength_ = 0;
    readLimit_ = indexed.size;
    const std::uint64_t fileEnd = indexed.firstRow + indexed.rowCount;
    // With 100-byte records from offset 0 and endRow_ 10, row 9 ends at 1000, and reading stops
    // there. The test against firstRow keeps endRow_ - 1 - firstRow from wrapping.
    if (index_.entry().framing == Framing::Fixed && endRow_ < fileEnd &&
        endRow_ > indexed.firstRow) {
        const RecordLocation last = index_.locateInFile(file, endRow_ - 1 - indexed.firstRow);
        readLimit_ = last.offset + last.length;
    }
}

const std::uint8_t* RowStream::fetch(const RecordLocation& location) {
    const IndexedFile& indexed = index_.files()[location.file];
    const std::uint64_t end = location.offset + location.length;
    // A record that crosses the chunk's end is read again from its own start. With 100-byte
    // records from offset 0, a 4194304-byte chunk holds 41943 whole ones; the next, at 4194300,
    // ends at 4194400 and starts a new chunk.
    if (location.offset < chunkOffset_ || end > chunkOffset_ + chunkLength_) {
        const std::size_t want = std::max<std::uint64_t>(
            location.length, std::min<std::uint64_t>(kChunkSize, readLimit_ - location.offset));
        chunk_.resize(std::max(chunk_.size(), want));
        chunkOffset_ = location.offset;
        chunkLength_ = file_.readAt(location.offset, chunk_.data(), want);
        bytesRead_ += chunkLength_;
        // A short read is an error only when this record is incomplete; the chunk may end early
        // for later ones.
        if (chunkLength_ < location.length) {
            throw FileReadError("Cannot read file " + indexed.path +
                                ": it is shorter than when it was opened");
        }
    }
    return chunk_.data() + (location.offset - chunkOffset_);
}

bool RowStream::next(Row& row) {
    if (!nextRecord()) {
        return false;
    }
    decodeEntryRecord(index_.entry(), lastRecord_, context_, row);
    return true;
}

bool RowStream::nextRecord() {
    if (nextRow_ >= endRow_) {
        return false;
    }
    const auto& files = index_.files();
    // Also steps over files without rows, as firstRow + rowCount is then no higher than nextRow_.
    // The row lies below rowCount(), so a file is found before the list ends.
    while (fileCursor_ < files.size() &&
           nextRow_ >= files[fileCursor_].firstRow + files[fileCursor_].rowCount) {
        ++fileCursor_;
    }
    const IndexedFile& indexed = files[fileCursor_];
    const std::uint64_t local = nextRow_ - indexed.firstRow;
    const CatalogueEntry& entry = index_.entry();
    openFile(fileCursor_);
    if (entry.framing == Framing::Blocks) {
        if (rangeStarts_ || !walker_.at(fileCursor_, local)) {
            // For file rows 100 to 149 and endRow_ 120, last is 119, passed on as local row 19.
            const std::uint64_t last = std::min(endRow_, indexed.firstRow + indexed.rowCount) - 1;
            walker_.seek(index_, fileCursor_, file_, local, last - indexed.firstRow);
            rangeStarts_ = false;
        }
        lastRecord_ = walker_.take(lastLocation_);
    } else {
        const RecordLocation location = index_.locateInFile(fileCursor_, local);
        lastRecord_ = Bytes(fetch(location), location.length);
        lastLocation_ = location;
    }
    ++nextRow_;
    return true;
}

}  // namespace tallyscope
