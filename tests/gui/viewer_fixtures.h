// Record files and expected cell texts for the viewer's tests.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "reader/record_decoder.h"
#include "reader/record_index.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope::test {

// A file of `records` plausible records of the entry, the first one starting 0x12 0x34.
inline std::string writeRecords(const TempDir& dir, const std::string& name,
                                const CatalogueEntry& entry, std::size_t records,
                                std::uint64_t seed = 1) {
    std::vector<std::uint8_t> bytes = samples::sampleFile(entry, records, seed, context());
    if (records > 0 && entry.framing == Framing::Fixed) {
        bytes[entry.headerSize] = 0x12;
        bytes[entry.headerSize + 1] = 0x34;
    }
    return dir.write(name, bytes);
}

// Every cell of every record of the files, as the core decodes them, one row per record.
inline std::vector<std::vector<std::string>> decodedCells(const CatalogueEntry& entry,
                                                          const std::vector<std::string>& paths) {
    RecordIndex index(entry);
    for (const std::string& path : paths) {
        index.addFile(path);
    }
    RecordDecoder decoder(index, DecodeContext{});
    std::vector<std::vector<std::string>> rows;
    Row row;
    for (std::uint64_t r = 0; r < index.rowCount(); ++r) {
        decoder.decodeRow(r, row);
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < entry.columnCount(); ++c) {
            cells.emplace_back(row.cell(c));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

inline QString qs(const std::string& utf8) {
    return QString::fromUtf8(utf8.c_str());
}

}  // namespace tallyscope::test
