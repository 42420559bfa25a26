// The records that check flags, as comma-separated text: one row per record with its file,
// record number, file offset, reasons and bytes in hex.
#pragma once

#include <cstdint>

#include "export/output.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

// Writes the title row and one row per flagged record to `out` (without committing it);
// returns how many records were flagged. Throws what checkRecords and the output throw.
std::uint64_t writeRejects(const RecordIndex& index, const DecodeContext& context, Output& out,
                           Progress* progress = nullptr);

}  // namespace tallyscope
