// A second maker of record files, apart from the sample generator: it fills each field of a
// type's field table with values of its own choosing (numbers of 3 to 20 digits padded with
// filler, unset times, zero-length attempts, zero reserved fields, constant and varying codes)
// and frames them as the type's files are framed. Detection and checks are measured on its
// files, never tuned on them.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "reader/catalogue.h"
#include "records/decode_context.h"

namespace tallyscope::heldout {

using ByteVector = std::vector<std::uint8_t>;

struct FileShape {
    int records = 3;
    bool networkOrder = true;
    bool strayPartialRecord = false;  // a piece of one more record at the end
};

// Where one record of a made file lies, and how the layout that reads it sees it.
struct RecordPlace {
    std::size_t offset = 0;  // in the file
    std::size_t size = 0;
    const Layout* layout = nullptr;  // the entry's layout, or the area layout of a block record
    // For each byte the layout reads, the record byte it comes from; -1 where none does.
    std::vector<int> fromRecord;
};

struct MadeFile {
    ByteVector bytes;
    std::vector<RecordPlace> records;
    std::vector<std::size_t> blocks;  // offsets of the blocks of a block file
};

// A file of the entry's type (fixed-size or block framing); `context.today` is the date the
// calls lie before.
MadeFile makeFile(const CatalogueEntry& entry, const FileShape& shape, const DecodeContext& context,
                  std::mt19937_64& random);

}  // namespace tallyscope::heldout
