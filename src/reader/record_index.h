// Where the records of the opened files are, found without decoding them.
//
// Fixed-size files are indexed by arithmetic on their sizes, so the index does not grow with
// the number of records. Block files keep a checkpoint every kBlocksPerCheckpoint blocks, from
// which their records are found by walking the blocks, and, when asked, one 8-byte
// BlockRecordRef per record for random access.
#pragma once

#include <cstdint>
#include <stdexcept>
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
    // Block framing: with BlockIndexing::EachRecord, where every record lies.
    std::vector<BlockRecordRef> blockRecords;
    // Block framing: entry i is the file's row number of the first record at or after block
    // i * kBlocksPerCheckpoint, so it also counts the records of the blocks before.
    std::vector<std::uint64_t> blockCheckpoints;
};

// How finely block files are indexed. Checkpoints cost 8 bytes per 64 KiB of file; an export
// that reads the records in order needs nothing more.
enum class BlockIndexing : std::uint8_t {
    EachRecord,  // also a BlockRecordRef per record, so that locate() finds any record
    Checkpoints  // only the checkpoints: records are read by walking blocks (BlockWalker)
};

inline constexpr std::uint64_t kBlocksPerCheckpoint = 32;

// A record of a block file indexed with checkpoints only was located by number.
class NoRecordLocations : public std::logic_error {
  public:
    NoRecordLocations()
        : std::logic_error("block records indexed by checkpoints are found by walking blocks") {}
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
    explicit RecordIndex(const CatalogueEntry& entry,
                         BlockIndexing blockIndexing = BlockIndexing::EachRecord)
        : entry_(&entry), blockIndexing_(blockIndexing) {}

    const CatalogueEntry& entry() const { return *entry_; }
    // Indexes one more file after the others. Throws FileOpenError when it cannot be opened,
    // FileReadError when reading it fails, Cancelled when `progress` asks to stop (the file is then
    // not added).
    void addFile(const std::string& path, Progress* progress = nullptr);

    std::uint64_t rowCount() const { return rowCount_; }
    std::uint64_t byteCount() const { return byteCount_; }
    const std::vector<IndexedFile>& files() const { return files_; }
    std::vector<FileIdentity> identities() const;
    // False for block files indexed with checkpoints only, whose records locate() cannot find.
    bool locatesRecords() const {
        return entry_->framing != Framing::Blocks || blockIndexing_ == BlockIndexing::EachRecord;
    }
    // The file that holds row `row`, which must be below rowCount().
    std::size_t fileOfRow(std::uint64_t row) const;
    // Throws NoRecordLocations unless locatesRecords().
    RecordLocation locate(std::uint64_t row) const;
    // The record `local` of file `file`, which must hold it. Throws NoRecordLocations unless
    // locatesRecords().
    RecordLocation locateInFile(std::size_t file, std::uint64_t local) const;

  private:
    const CatalogueEntry* entry_;
    BlockIndexing blockIndexing_;
    std::vector<IndexedFile> files_;
    std::uint64_t rowCount_ = 0;
    std::uint64_t byteCount_ = 0;
};

}  // namespace tallyscope
