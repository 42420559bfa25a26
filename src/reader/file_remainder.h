// Bytes of an indexed file that its framing leaves over: a cut file, or the wrong type.
#pragma once

#include <cstdint>

#include "reader/record_index.h"

namespace tallyscope {

// The bytes at the end of the file that form no record: a file shorter than the header is all
// remainder, a fixed-size file the part of a record past its last whole one, a block file the
// part of a block past its last whole block.
std::uint64_t trailingBytes(const CatalogueEntry& entry, const IndexedFile& file);

}  // namespace tallyscope
