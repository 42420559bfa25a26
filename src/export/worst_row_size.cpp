#include "export/worst_row_size.h"

#include <algorithm>

#include "reader/catalogue.h"
#include "records/layout.h"

namespace tallyscope {
namespace {

// A byte of text at its longest: "\u0001" in JSON, "&quot;" in XML and HTML, and three bytes of
// UTF-8 for one that is no GBK.
constexpr std::uint64_t kEscapedByte = 6;
// The cells of the other decodings: numbers, dates, names, digits of up to 255 hex places.
constexpr std::uint64_t kShortCell = 64;
// The row's own text: line end, braces, and JSON Lines' "_file" and "_record" (a path of up to
// 4,096 bytes, each escaped).
constexpr std::uint64_t kRowText = 64 + 4096 * kEscapedByte;

std::uint64_t worstCellBytes(const Field& field, std::uint32_t recordSize) {
    switch (field.decoding) {
        case Decoding::ZeroText:  // runs on past the field to the record's end
            return kEscapedByte * (recordSize - std::min<std::uint32_t>(field.offset, recordSize));
        case Decoding::FieldText:
            return kEscapedByte * field.size;
        default:
            // Two characters a byte at most (hex bytes, nibble digits), plus a prefix.
            return kShortCell + field.digits + 2ull * field.size;
    }
}

// What a cell adds around its text: a comma and quotes in CSV; in the other formats the title
// as a key or element name (twice in XML), converted and escaped.
std::uint64_t cellFrame(ExportFormat format, std::size_t titleBytes) {
    if (format == ExportFormat::Csv) {
        return 3;
    }
    return 16 + 2 * kEscapedByte * titleBytes;
}

}  // namespace

std::uint64_t worstRowBytes(const CatalogueEntry& entry, ExportFormat format,
                            const std::optional<std::vector<std::size_t>>& columns) {
    std::vector<std::size_t> all;
    if (!columns) {
        all.resize(entry.titles.size());
        for (std::size_t c = 0; c < all.size(); ++c) {
            all[c] = c;
        }
    }
    std::uint64_t bytes = kRowText;
    for (const std::size_t c : columns ? *columns : all) {
        bytes += cellFrame(format, c < entry.titles.size() ? entry.titles[c].size() : 0);
        if (entry.layout && c < entry.layout->fields().size()) {
            bytes += worstCellBytes(entry.layout->fields()[c], entry.layout->recordSize());
        } else {
            bytes += kShortCell;
        }
    }
    return bytes;
}

}  // namespace tallyscope
