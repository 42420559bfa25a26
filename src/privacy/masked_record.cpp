/*
 * Hides the masked fields of one opened record. maskRecordAnatomy has to run first: it rewrites
 * the field texts and returns one flag per record byte. The two hex functions only read those
 * flags, so they need the vector made from the same record.
 */
#include "privacy/masked_record.h"

#include "reader/hex_dump.h"

namespace tallyscope {

std::vector<bool> maskRecordAnatomy(RecordAnatomy& record, RowMasker& masker) {
    std::vector<bool> hidden(record.bytes.size(), false);
    for (std::size_t c = 0; c < record.fields.size(); ++c) {
        FieldAnatomy& field = record.fields[c];
        if (!masker.masks(c)) {
            continue;
        }
        field.text = masker.maskCell(c, field.text);
        // A field without an offset has no bytes of its own to mark; the second bound stops a
        // field that reaches past the record's end.
        if (field.offset) {
            const std::uint32_t end = *field.offset + record.shownSize(field);
            for (std::uint32_t at = *field.offset; at < end && at < hidden.size(); ++at) {
                hidden[at] = true;
            }
        }
    }
    return hidden;
}

std::string maskedHexDump(const RecordAnatomy& record, const std::vector<bool>& hidden) {
    std::string dump = hexDump(record.bytes.data(), record.bytes.size());
    // Every line but the last is whole, so a byte's line starts at a fixed distance.
    const std::size_t lineLength =
        static_cast<std::size_t>(hexDumpTextColumn(kHexDumpBytesPerLine - 1)) + 2;
    for (std::uint32_t at = 0; at < hidden.size(); ++at) {
        if (!hidden[at]) {
            continue;
        }
        const std::size_t line = (at / kHexDumpBytesPerLine) * lineLength;
        const std::size_t hex = line + static_cast<std::size_t>(hexDumpHexColumn(at));
        const std::size_t text = line + static_cast<std::size_t>(hexDumpTextColumn(at));
        // The text column lies to the right of the hex pair, so this one test covers all three
        // writes.
        if (text < dump.size()) {
            dump[hex] = dump[hex + 1] = '*';
            dump[text] = '*';
        }
    }
    return dump;
}

std::string maskedHexBytes(const RecordAnatomy& record, const FieldAnatomy& field,
                           const std::vector<bool>& hidden) {
    if (!field.offset) {
        return {};
    }
    const std::uint32_t size = record.shownSize(field);
    // The first byte answers for the whole field, since fields are marked whole; a size of 3 gives
    // "** ** **".
    if (*field.offset < hidden.size() && hidden[*field.offset]) {
        std::string text;
        for (std::uint32_t i = 0; i < size; ++i) {
            text += i == 0 ? "**" : " **";
        }
        return text;
    }
    return hexBytes(record.bytes.data() + *field.offset, size);
}

}  // namespace tallyscope
