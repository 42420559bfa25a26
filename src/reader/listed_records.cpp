#include "reader/listed_records.h"

#include "reader/file_error.h"

namespace tallyscope {

void ListedRecords::read(const RecordLocation& location, std::uint64_t end) {
    if (!open_ || location.file != file_) {
        file_ = location.file;
        open_ = true;
        try {
            fileHandle_ = RecordFile(index_.files()[location.file].path);
        } catch (const FileOpenError&) {
            fileHandle_ = RecordFile();  // its records read as empty
        }
    }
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

}  // namespace tallyscope
