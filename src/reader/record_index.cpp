/*
 * Numbers the records of the added files as one run of rows and turns a row number back into a
 * file, offset and length. addFile() gives each file the next free row number and counts its
 * records, by arithmetic for fixed framing and by scanning for block framing. locate() searches
 * the files by first row and leaves the rest to locateInFile(). The lookups rely on files_ staying
 * in the order of firstRow, which appending keeps.
 */
#include "reader/record_index.h"

#include <algorithm>
#include <memory>

#include "reader/file_error.h"
#include "reader/record_file.h"

namespace tallyscope {
namespace {

constexpr std::size_t kScanChunkBlocks = 512;  // 1 MiB per read

void scanBlocks(const RecordFile& file, const BlockFormat& format, BlockIndexing indexing,
                IndexedFile& indexed, Progress* progress) {
    constexpr std::size_t kBlock = BlockFormat::kBlockSize;
    // Keeps a chunk a whole number of checkpoint spans: 512 blocks hold 16 spans of 32.
    static_assert(kScanChunkBlocks % kBlocksPerCheckpoint == 0);
    const std::uint64_t blocks = indexed.size / kBlock;  // a shorter tail is ignored
    auto buffer = std::make_unique<std::uint8_t[]>(kBlock * kScanChunkBlocks);
    // Rounds up, since a last, partial span has a checkpoint too: 33 blocks need (33 + 31) / 32 =
    // 2, at blocks 0 and 32.
    indexed.blockCheckpoints.reserve((blocks + kBlocksPerCheckpoint - 1) / kBlocksPerCheckpoint);
    std::vector<BlockRecordRef> scratch;
    // Both modes run the same loop. With EachRecord the references pile up in the index and
    // scratch stays empty; with Checkpoints they go to scratch, which is emptied after each block
    // so that memory stays flat.
    std::vector<BlockRecordRef>& refs =
        indexing == BlockIndexing::EachRecord ? indexed.blockRecords : scratch;
    std::uint64_t rows = 0;
    for (std::uint64_t first = 0; first < blocks; first += kScanChunkBlocks) {
        if (progress && progress->cancelled()) {
            throw Cancelled();
        }
        const std::size_t count = std::min<std::uint64_t>(kScanChunkBlocks, blocks - first);
        const std::size_t got = file.readAt(first * kBlock, buffer.get(), count * kBlock);
        const std::size_t whole = got / kBlock;
        for (std::size_t b = 0; b < whole; ++b) {
            // Stored before the block is scanned, so the value counts the records of the earlier
            // blocks and not those of this one.
            if ((first + b) % kBlocksPerCheckpoint == 0) {
                indexed.blockCheckpoints.push_back(rows);
            }
            const std::size_t before = refs.size();
            format.scanBlock(Bytes(buffer.get() + b * kBlock, kBlock),
                             static_cast<std::uint32_t>(first + b), refs);
            rows += refs.size() - before;
            scratch.clear();
        }
        if (progress) {
            progress->advance(got);
        }
        if (whole < count) {
            break;  // the file shrank while it was scanned
        }
    }
    indexed.rowCount = rows;
}

}  // namespace

// The first record needs the header and neededSize bytes; each further recordSize bytes allow one
// more, so the last record may lack its unneeded end. With header 100, needed 40 and record size
// 50, a file of 240 bytes gives (240 - 140) / 50 + 1 = 3, and one of 239 bytes gives 2. The size
// test must come first, as the unsigned subtraction would wrap.
std::uint64_t fixedRecordCount(const CatalogueEntry& entry, std::uint64_t size) {
    if (entry.framing != Framing::Fixed || entry.recordSize == 0) {
        return 0;
    }
    const std::uint64_t needed = std::uint64_t{entry.headerSize} + entry.neededSize;
    if (size < needed) {
        return 0;
    }
    return (size - needed) / entry.recordSize + 1;
}

// Everything is gathered in a local IndexedFile, and the totals and files_ change only after the
// scan, so a scan that throws leaves the index as it was.
void RecordIndex::addFile(const std::string& path, Progress* progress) {
    RecordFile file(path);
    IndexedFile indexed;
    indexed.path = path;
    indexed.identity = file.identity();
    indexed.size = file.size();
    indexed.firstRow = rowCount_;
    switch (entry_->framing) {
        case Framing::Fixed:
            indexed.rowCount = fixedRecordCount(*entry_, indexed.size);
            if (progress) {
                progress->advance(indexed.size);
            }
            break;
        case Framing::Blocks:
            if (entry_->blocks) {
                scanBlocks(file, *entry_->blocks, blockIndexing_, indexed, progress);
            }
            indexed.blockRecords.shrink_to_fit();
            break;
        case Framing::None:
            break;
    }
    rowCount_ += indexed.rowCount;
    byteCount_ += indexed.size;
    files_.push_back(std::move(indexed));
}

std::vector<FileIdentity> RecordIndex::identities() const {
    std::vector<FileIdentity> ids;
    ids.reserve(files_.size());
    for (const IndexedFile& file : files_) {
        ids.push_back(file.identity);
    }
    return ids;
}

// Finds the first file that starts after the row and steps back one. A file without records shares
// its firstRow with the next: with first rows 0, 10, 10, row 10 gives index 2, the file that holds
// it, and row 9 gives index 0.
std::size_t RecordIndex::fileOfRow(std::uint64_t row) const {
    const auto after =
        std::upper_bound(files_.begin(), files_.end(), row,
                         [](std::uint64_t r, const IndexedFile& f) { return r < f.firstRow; });
    return after == files_.begin() ? 0 : static_cast<std::size_t>(after - files_.begin()) - 1;
}

RecordLocation RecordIndex::locate(std::uint64_t row) const {
    if (!locatesRecords()) {
        throw NoRecordLocations();
    }
    auto it =
        std::upper_bound(files_.begin(), files_.end(), row,
                         [](std::uint64_t r, const IndexedFile& f) { return r < f.firstRow; });
    if (it == files_.begin()) {
        return {};
    }
    --it;
    const auto fileIndex = static_cast<std::size_t>(it - files_.begin());
    const std::uint64_t local = row - it->firstRow;
    // A row past the last record gives a location of length 0 that still names the file.
    if (local >= it->rowCount) {
        RecordLocation none;
        none.file = fileIndex;
        return none;
    }
    return locateInFile(fileIndex, local);
}

RecordLocation RecordIndex::locateInFile(std::size_t file, std::uint64_t local) const {
    const IndexedFile& indexed = files_[file];
    RecordLocation location;
    location.file = file;
    if (entry_->framing == Framing::Blocks) {
        if (!locatesRecords()) {
            throw NoRecordLocations();
        }
        const BlockRecordRef& ref = indexed.blockRecords[local];
        location.offset = std::uint64_t{ref.block} * BlockFormat::kBlockSize + ref.offset;
        location.length = ref.length;
    } else {
        location.offset = entry_->headerSize + local * entry_->recordSize;
        // The last record may be cut short by the end of the file: one at offset 200 of a 240-byte
        // file, with record size 50, has length 40.
        location.length = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(entry_->recordSize, indexed.size - location.offset));
    }
    return location;
}

}  // namespace tallyscope
