/*
 * Checks the fields of the indexed files' records and tallies faults and framing problems.
 * `checkIndex` gives `checkRecords` a visitor that groups faults by column; one `Walker` takes the
 * files in index order, reads them in chunks and splits them by fixed size or by block. Each
 * record passes through `decodedView` and `faultsOf` to the visitor. The walker reuses its
 * buffers, so a visitor must copy whatever bytes or faults it keeps beyond its call.
 */
#include "detect/record_check.h"

#include <algorithm>
#include <array>
#include <memory>

#include "detect/field_check.h"
#include "reader/file_error.h"
#include "reader/file_remainder.h"
#include "reader/record_file.h"
#include "records/gb/gb_blocks.h"

namespace tallyscope {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kBlock = BlockFormat::kBlockSize;

using Area = std::array<std::uint8_t, GbBlockFormat::kLargestArea>;

// `bytes` is only a view, into the record or into the caller's `Area`, which must therefore
// outlive it. A null `layout` means there is nothing to check.
struct DecodedView {
    const Layout* layout = nullptr;
    Bytes bytes;
};

// What the layout reads for a record: the record itself, or the area a block record is laid
// into.
DecodedView decodedView(const CatalogueEntry& entry, Bytes record, Area& area) {
    if (entry.layout) {
        return {entry.layout, record};
    }
    // An entry without `blocks`, or with another block format, casts to null and gets an empty
    // view, so its records are visited without faults.
    const auto* format = dynamic_cast<const GbBlockFormat*>(entry.blocks);
    const GbKind* k = format ? format->layOut(record, area) : nullptr;
    if (!k) {
        return {};
    }
    return {k->area.layout, Bytes(area.data(), k->area.size)};
}

void faultsOf(const CatalogueEntry& entry, const DecodedView& view, const DecodeContext& context,
              std::vector<FieldFault>& faults) {
    faults.clear();
    if (!view.layout) {
        return;
    }
    const std::span<const Field> fields = view.layout->fields();
    // `checkIndex` uses a fault's `column` as an index into `columnCount()` slots, and the smaller
    // count keeps it in range. With 12 fields and 10 columns, fields 10 and 11 go unchecked.
    const std::size_t columns = std::min(fields.size(), entry.columnCount());
    for (std::size_t c = 0; c < columns; ++c) {
        const FieldCheck check = checkField(fields[c], view.bytes, context);
        if (check.verdict == FieldVerdict::Unexpected) {
            faults.push_back({c, fields[c].offset, fields[c].size, check.reason});
        }
    }
}

bool allZero(Bytes bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Reads exactly `length` bytes or reports that the file no longer holds them.
void readWhole(const RecordFile& file, const std::string& path, std::uint64_t offset,
               std::uint8_t* buffer, std::size_t length) {
    if (file.readAt(offset, buffer, length) != length) {
        throw FileReadError("Cannot read file " + path + ": it is shorter than when it was opened");
    }
}

// Holds the scratch buffers for a whole run. The index's entry and `visit` are kept by reference
// and must outlive it.
class Walker {
  public:
    Walker(const RecordIndex& index, const DecodeContext& context,
           const std::function<void(const CheckedRecord&)>& visit, Progress* progress)
        : entry_(index.entry()), context_(context), visit_(visit), progress_(progress) {}

    FileCheck walk(std::size_t fileNumber, const IndexedFile& indexed) {
        FileCheck check;
        check.path = indexed.path;
        check.size = indexed.size;
        check.records = indexed.rowCount;
        RecordFile file(indexed.path);
        if (entry_.framing == Framing::Fixed) {
            walkFixed(fileNumber, indexed, file, check);
        } else if (entry_.framing == Framing::Blocks) {
            walkBlocks(fileNumber, indexed, file, check);
        }
        return check;
    }

  private:
    void tick(std::uint64_t bytes) {
        if (progress_) {
            // Runs after a chunk's records were visited, so a cancel waits for the chunk's end and
            // that chunk is not added to the progress.
            if (progress_->cancelled()) {
                throw Cancelled();
            }
            progress_->advance(bytes);
        }
    }

    void visitRecord(std::size_t fileNumber, std::uint64_t number, std::uint64_t offset,
                     Bytes record) {
        const DecodedView view = decodedView(entry_, record, area_);
        faultsOf(entry_, view, context_, faults_);
        visit_({fileNumber, number, offset, record, view.bytes, faults_});
    }

    void walkFixed(std::size_t fileNumber, const IndexedFile& indexed, const RecordFile& file,
                   FileCheck& check) {
        const std::uint64_t record = entry_.recordSize;
        // Capping the header keeps a file without rows from being called short: with a 100-byte
        // header and a 40-byte file, 40 < 40 is false where 40 < 100 would be true.
        const std::uint64_t header = std::min<std::uint64_t>(entry_.headerSize, indexed.size);
        check.leftOver = trailingBytes(entry_, indexed);
        check.lastLineShort = indexed.size < header + indexed.rowCount * record;
        // Chunks hold whole records, so none is split between reads: 300-byte records give 3495
        // per chunk. A record above 1 MiB still gets a chunk of one. The record size must not be
        // zero.
        const std::uint64_t perChunk = std::max<std::uint64_t>(1, kChunkBytes / record);
        buffer_.resize(static_cast<std::size_t>(perChunk * record));
        for (std::uint64_t first = 0; first < indexed.rowCount; first += perChunk) {
            const std::uint64_t count = std::min(perChunk, indexed.rowCount - first);
            const std::uint64_t offset = entry_.headerSize + first * record;
            // Three 100-byte records in 298 bytes without a header make `length` 298, and the last
            // record gets min(100, 298 - 200) = 98 bytes. The subtraction is unsigned, so the
            // index must count only rows that start inside the file.
            const auto length =
                static_cast<std::size_t>(std::min(count * record, indexed.size - offset));
            readWhole(file, indexed.path, offset, buffer_.data(), length);
            for (std::uint64_t r = 0; r < count; ++r) {
                const std::size_t at = static_cast<std::size_t>(r * record);
                const std::size_t size = std::min<std::size_t>(record, length - at);
                visitRecord(fileNumber, first + r + 1, offset + at,
                            Bytes(buffer_.data() + at, size));
            }
            tick(length);
        }
    }

    void walkBlocks(std::size_t fileNumber, const IndexedFile& indexed, const RecordFile& file,
                    FileCheck& check) {
        check.blockFile = true;
        check.leftOver = trailingBytes(entry_, indexed);
        const std::uint64_t blocks = indexed.size / kBlock;
        check.blocks.blocks = blocks;
        const auto* format = dynamic_cast<const GbBlockFormat*>(entry_.blocks);
        const std::size_t perChunk = kChunkBytes / kBlock;
        buffer_.resize(perChunk * kBlock);
        std::uint64_t number = 0;
        for (std::uint64_t first = 0; first < blocks; first += perChunk) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(perChunk, blocks - first));
            readWhole(file, indexed.path, first * kBlock, buffer_.data(), count * kBlock);
            for (std::size_t b = 0; b < count; ++b) {
                const Bytes block(buffer_.data() + b * kBlock, kBlock);
                const std::uint64_t blockNumber = first + b;
                // Only this walk fills the skip counters; with another format `scanBlock` just
                // lists the records and `check.blocks` holds no more than the block count.
                if (format) {
                    walkGbBlock(*format, block, blockNumber, fileNumber, number, check.blocks);
                } else if (entry_.blocks) {
                    refs_.clear();
                    entry_.blocks->scanBlock(block, static_cast<std::uint32_t>(blockNumber), refs_);
                    for (const BlockRecordRef& ref : refs_) {
                        visitRecord(fileNumber, ++number, blockNumber * kBlock + ref.offset,
                                    block.subspan(ref.offset, ref.length));
                    }
                }
            }
            tick(count * kBlock);
        }
    }

    // The block framing's own walk, noting where and why it stops early.
    void walkGbBlock(const GbBlockFormat& format, Bytes block, std::uint64_t blockNumber,
                     std::size_t fileNumber, std::uint64_t& number, BlockSkips& skips) {
        const std::size_t from = GbBlockFormat::kRecordsFrom;
        // Tests `hasProblem` before raising the counter, which itself makes it true; the other way
        // round the block number would never be set.
        auto problem = [&](std::uint64_t& counter) {
            if (!skips.hasProblem()) {
                skips.firstProblemBlock = blockNumber;
            }
            ++counter;
        };
        const std::uint16_t blockLength = readU16Be(block.data() + 13);
        // A length at or before the first record position claims no records. Zeros behind it make
        // the block empty; anything else counts as data that was not read.
        if (blockLength <= from) {
            if (allZero(block.subspan(from))) {
                ++skips.emptyBlocks;
            } else {
                problem(skips.shortLength);
            }
            return;
        }
        std::size_t p = from;
        // Steps from kind byte to kind byte, each kind giving its record's length. BlockLength
        // does not bound the walk and is only compared with where it ended.
        while (p < kBlock) {
            const GbKind* k = format.kindOf(block[p]);
            if (!k) {
                // An unknown kind with only zeros from there on is the ordinary end of the
                // records. Otherwise the rest of the block is given up, as no length leads to a
                // next record.
                if (!allZero(block.subspan(p))) {
                    if (skips.unknownKind == 0) {
                        skips.firstUnknownKind = block[p];
                    }
                    problem(skips.unknownKind);
                } else {
                    noteLength(blockLength, p, blockNumber, skips);
                }
                return;
            }
            // A record ending exactly at the block's end still fits; one that would pass it is
            // neither visited nor numbered.
            if (p + k->length > kBlock) {
                problem(skips.crossing);
                return;
            }
            visitRecord(fileNumber, ++number, blockNumber * kBlock + p,
                        block.subspan(p, k->length));
            // A kind's length must be above zero, or the walk would not move on.
            p += k->length;
        }
        noteLength(blockLength, p, blockNumber, skips);
    }

    // BlockLength says where the block's records end: a block that says otherwise was cut or
    // written wrong, although its records are read all the same.
    static void noteLength(std::uint16_t blockLength, std::size_t end, std::uint64_t blockNumber,
                           BlockSkips& skips) {
        if (blockLength == end) {
            return;
        }
        // The old value 0 picks the first such block: if it says 500 and its records end at 480,
        // those two numbers stay, and later blocks only raise the count.
        if (skips.wrongLength++ == 0) {
            skips.firstWrongLength = blockNumber;
            skips.firstWrongLengthSays = blockLength;
            skips.firstWrongLengthEnd = end;
        }
    }

    const CatalogueEntry& entry_;
    DecodeContext context_;
    const std::function<void(const CheckedRecord&)>& visit_;
    Progress* progress_;
    std::vector<std::uint8_t> buffer_;
    std::vector<FieldFault> faults_;
    std::vector<BlockRecordRef> refs_;
    Area area_{};
};

}  // namespace

void findRecordFaults(const CatalogueEntry& entry, Bytes record, const DecodeContext& context,
                      std::vector<FieldFault>& faults) {
    // The faults carry offsets into this area rather than its bytes, so it may go when the call
    // returns.
    Area area{};
    faultsOf(entry, decodedView(entry, record, area), context, faults);
}

// An exception from one file ends the whole run and loses the checks of the files before it,
// though their records were already visited.
std::vector<FileCheck> checkRecords(const RecordIndex& index, const DecodeContext& context,
                                    const std::function<void(const CheckedRecord&)>& visit,
                                    Progress* progress) {
    Walker walker(index, context, visit, progress);
    std::vector<FileCheck> files;
    for (std::size_t i = 0; i < index.files().size(); ++i) {
        files.push_back(walker.walk(i, index.files()[i]));
    }
    return files;
}

// An empty block or a last line without its line end does not count against the report.
// `wrongLength` is tested by itself because `hasProblem` leaves it out.
bool CheckReport::clean() const {
    if (flaggedRecords > 0) {
        return false;
    }
    return std::none_of(files.begin(), files.end(), [](const FileCheck& file) {
        return file.leftOver > 0 || file.blocks.hasProblem() || file.blocks.wrongLength > 0;
    });
}

CheckReport checkIndex(const RecordIndex& index, const DecodeContext& context, Progress* progress,
                       const std::function<void(const CheckedRecord&)>& alsoVisit) {
    CheckReport report;
    std::vector<ColumnFaults> byColumn(index.entry().columnCount());
    report.files = checkRecords(
        index, context,
        [&](const CheckedRecord& record) {
            ++report.records;
            if (alsoVisit) {
                alsoVisit(record);
            }
            if (record.faults.empty()) {
                return;
            }
            ++report.flaggedRecords;
            for (const FieldFault& fault : record.faults) {
                ColumnFaults& column = byColumn[fault.column];
                column.column = fault.column;
                // Counts every fault but keeps the first three as examples: the fourth finds the
                // count at 3 and only raises it to 4.
                if (column.count++ < kExamplesPerColumn) {
                    // A text field may be cut short by the end of a last line.
                    const Bytes bytes = record.decoded.subspan(
                        fault.offset,
                        std::min<std::size_t>(fault.size, record.decoded.size() - fault.offset));
                    column.examples.push_back({record.file, record.number, record.offset,
                                               hexBytes(bytes, true), fault.reason});
                }
            }
        },
        progress);
    // Columns without faults are dropped, so a position in `report.columns` is not a column
    // number: faults in columns 2 and 7 give two entries.
    for (ColumnFaults& column : byColumn) {
        if (column.count > 0) {
            report.columns.push_back(std::move(column));
        }
    }
    return report;
}

std::string hexBytes(Bytes bytes, bool spaced) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (spaced && !text.empty()) {
            text.push_back(' ');
        }
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

}  // namespace tallyscope
