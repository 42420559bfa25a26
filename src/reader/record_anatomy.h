// One record laid open: where it lies, its bytes, and for each column the bytes it shows and
// their text. Shared by the viewer's record inspector and the converter's show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

struct FieldAnatomy {
    std::string title;
    // Where the column's bytes lie in the record; unset when they are not a piece of it.
    std::optional<std::uint32_t> offset;
    std::uint32_t size = 0;
    std::string text;  // the cell text (GBK)
};

struct RecordAnatomy {
    std::uint64_t row = 0;
    std::string path;
    std::uint64_t fileOffset = 0;
    std::vector<std::uint8_t> bytes;     // the record as the file holds it
    std::optional<std::uint32_t> block;  // block files: the block number and the record's kind
    std::optional<std::uint8_t> kind;
    std::vector<FieldAnatomy> fields;  // one per column

    // The bytes of a field that lie inside the record (fewer than its size at a short record).
    std::uint32_t shownSize(const FieldAnatomy& field) const;
};

// The record of `row`; nullopt when the index has no such row or the record can no longer be
// read.
std::optional<RecordAnatomy> inspectRecord(const RecordIndex& index, std::uint64_t row,
                                           const DecodeContext& context);

// Upper-case hexadecimal bytes separated by blanks: "0A 1B".
std::string hexBytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace tallyscope
