#include "reader/record_anatomy.h"

#include "formatters/text_append.h"
#include "reader/file_error.h"
#include "reader/record_decoder.h"
#include "reader/record_file.h"

namespace tallyscope {

std::uint32_t RecordAnatomy::shownSize(const FieldAnatomy& field) const {
    if (!field.offset || *field.offset >= bytes.size()) {
        return 0;
    }
    return std::min<std::uint32_t>(field.size,
                                   static_cast<std::uint32_t>(bytes.size() - *field.offset));
}

std::optional<RecordAnatomy> inspectRecord(const RecordIndex& index, std::uint64_t row,
                                           const DecodeContext& context) {
    if (row >= index.rowCount()) {
        return std::nullopt;
    }
    const RecordLocation location = index.locate(row);
    const IndexedFile& file = index.files()[location.file];
    RecordAnatomy anatomy;
    anatomy.row = row;
    anatomy.path = file.path;
    anatomy.fileOffset = location.offset;
    anatomy.bytes.resize(location.length);
    try {
        const RecordFile reader(file.path);
        if (reader.readAt(location.offset, anatomy.bytes.data(), location.length) <
            location.length) {
            return std::nullopt;
        }
    } catch (const FileOpenError&) {
        return std::nullopt;
    }
    const CatalogueEntry& entry = index.entry();
    if (entry.framing == Framing::Blocks) {
        const BlockRecordRef& ref = file.blockRecords[row - file.firstRow];
        anatomy.block = ref.block;
        anatomy.kind = ref.kind;
    }
    Row cells;
    const Bytes record(anatomy.bytes.data(), anatomy.bytes.size());
    decodeEntryRecord(entry, record, context, cells);
    for (std::size_t c = 0; c < entry.columnCount(); ++c) {
        FieldAnatomy field;
        field.title = entry.titles[c];
        field.text = std::string(cells.cell(c));
        if (entry.framing == Framing::Fixed && entry.layout && c < entry.layout->fields().size()) {
            const Field& f = entry.layout->fields()[c];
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
