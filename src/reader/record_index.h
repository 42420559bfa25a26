// Where the records of the opened files are, found without decoding them.
//
// Fixed-size files are indexed by arithmetic on their sizes, so the index does not grow with
// the number of records; block files keep one 8-byte BlockRecordRef per record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/catalogue.h"
#include "reader/progress.h"
#include "reader/record_file.h"

namespace tallyscope {

struct IndexedFile {
    std::string path;
    FileIdentity identity;
    std::uint64_t size = 0;      // bytes when indexed
    std::uint64_t firstRow = 0;  // row number of the file's first record
    std::uint64_t rowCount = 0;
    std::vector<BlockRecordRef> blockRecords;  // block framing only
};

// Where one record lies.
struct RecordLocation {
    std::size_t file = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

// How many records a fixed-size file of `size` bytes holds, by the header skip and the
// Needed rule.
std::uint64_t fixedRecordCount(const CatalogueEntry& entry, std::uint64_t size);

class RecordIndex {
  public:
    explicit RecordIndex(const CatalogueEntry& entry) : entry_(&entry) {}

    const CatalogueEntry& entry() const { return *entry_; }
    // Indexes one more file after the others. Throws FileOpenError when it cannot be opened,
    // FileReadError when reading it fails, Cancelled when `progress` asks to stop (the file is then
    // not added).
    void addFile(const std::string& path, Progress* progress = nullptr);

    std::uint64_t rowCount() const { return rowCount_; }
    std::uint64_t byteCount() const { return byteCount_; }
    const std::vector<IndexedFile>& files() const { return files_; }
    std::vector<FileIdentity> identities() const;
    RecordLocation locate(std::uint64_t row) const;
    // The record `local` of file `file`, which must hold it.
    RecordLocation locateInFile(std::size_t file, std::uint64_t local) const;

  private:
    const CatalogueEntry* entry_;
    std::vector<IndexedFile> files_;
    std::uint64_t rowCount_ = 0;
    std::uint64_t byteCount_ = 0;
};

}  // namespace tallyscope
