/*
 * Takes one record apart for display. inspectRecord() checks the row, has readRecord() copy the
 * bytes and their position, decodes the whole row once, and then pairs each column's text with the
 * bytes it came from. The result owns copies of the bytes and texts, so it outlives the reader and
 * walker used to build it.
 */
#include "reader/record_anatomy.h"

#include "formatters/text_append.h"
#include "reader/block_walker.h"
#include "reader/file_error.h"
#include "reader/record_decoder.h"
#include "reader/record_file.h"

namespace tallyscope {

// A 20-byte record with a 4-byte field at offset 18 shows 2 bytes; at offset 20 it shows 0. The
// offset is tested first, so the subtraction cannot wrap below zero.
std::uint32_t RecordAnatomy::shownSize(const FieldAnatomy& field) const {
    if (!field.offset || *field.offset >= bytes.size()) {
        return 0;
    }
    return std::min<std::uint32_t>(field.size,
                                   static_cast<std::uint32_t>(bytes.size() - *field.offset));
}

namespace {

// Reads the record's bytes and where it lies into `anatomy`; false when the file no longer
// holds it.
bool readRecord(const RecordIndex& index, std::uint64_t row, RecordAnatomy& anatomy) {
    const std::size_t fileNumber = index.fileOfRow(row);
    const IndexedFile& file = index.files()[fileNumber];
    const std::uint64_t local = row - file.firstRow;
    anatomy.path = file.path;
    try {
        const RecordFile reader(file.path);
        if (!index.locatesRecords()) {
            // One checkpoint's blocks at most are read to find the record.
            BlockWalker walker(BlockFormat::kBlockSize * kBlocksPerCheckpoint);
            RecordLocation location;
            Bytes record;
            try {
                // The row is passed as both start and end, as no later row is wanted.
                walker.seek(index, fileNumber, reader, local, local);
                record = walker.take(location);
            } catch (const FileReadError&) {
                // A file cut short counts as a record gone, while other read failures go on to the
                // caller.
                if (walker.cutShort()) {
                    return false;
                }
                throw;
            }
            anatomy.fileOffset = location.offset;
            anatomy.bytes.assign(record.begin(), record.end());
            anatomy.block = walker.lastBlock();
            anatomy.kind = walker.lastKind();
            return true;
        }
        const RecordLocation location = index.locateInFile(fileNumber, local);
        anatomy.fileOffset = location.offset;
        anatomy.bytes.resize(location.length);
        // Fewer bytes than the index gave for the record count as a record gone, so no half-filled
        // buffer reaches the decoder.
        if (reader.readAt(location.offset, anatomy.bytes.data(), location.length) <
            location.length) {
            return false;
        }
    } catch (const FileOpenError&) {
        return false;
    }
    // Reached only when the index locates records; a walked record took its block and kind from
    // the walker above.
    if (index.entry().framing == Framing::Blocks) {
        const BlockRecordRef& ref = file.blockRecords[local];
        anatomy.block = ref.block;
        anatomy.kind = ref.kind;
    }
    return true;
}

}  // namespace

std::optional<RecordAnatomy> inspectRecord(const RecordIndex& index, std::uint64_t row,
                                           const DecodeContext& context) {
    if (row >= index.rowCount()) {
        return std::nullopt;
    }
    RecordAnatomy anatomy;
    anatomy.row = row;
    if (!readRecord(index, row, anatomy)) {
        return std::nullopt;
    }
    const CatalogueEntry& entry = index.entry();
    Row cells;
    const Bytes record(anatomy.bytes.data(), anatomy.bytes.size());
    decodeEntryRecord(entry, record, context, cells);
    for (std::size_t c = 0; c < entry.columnCount(); ++c) {
        FieldAnatomy field;
        field.title = entry.titles[c];
        field.text = std::string(cells.cell(c));
        if (entry.framing == Framing::Fixed && entry.layout && c < entry.layout->fields().size()) {
            const Field& f = entry.layout->fields()[c];
            // An Empty column, like one beyond the layout's fields, keeps its offset unset, so
            // shownSize() gives 0 for it.
            if (f.decoding != Decoding::Empty) {
                field.offset = f.offset;
                field.size = f.size;
            }
        } else if (entry.framing == Framing::Blocks && entry.blocks) {
            std::uint32_t offset = 0;
            std::uint32_t size = 0;
            if (entry.blocks->columnBytes(record, c, offset, size)) {
                field.offset = offset;
                field.size = size;
            }
        }
        anatomy.fields.push_back(std::move(field));
    }
    return anatomy;
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    // Two digits and a blank for each byte; the first has no blank, so 2 bytes fill 5 of the 6
    // characters reserved.
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        appendHexByte(text, bytes[i]);
    }
    return text;
}

}  // namespace tallyscope
