// Exporting a whole record index with several decoding threads and one ordered writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/grid_export.h"
#include "export/output.h"
#include "privacy/row_masker.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

// The processors this process may run on (its affinity mask), at least 1.
unsigned availableCores();

struct IndexExport {
    ExportOptions options;
    // The columns written, in order (as decode --columns picks them); every column when unset.
    std::optional<std::vector<std::size_t>> columns;
    std::string_view documentTitle;  // the HTML title (the target path)
    unsigned threads = 1;            // decoding threads; the writer is the calling thread
    Progress* progress = nullptr;    // told the input bytes of each range as it is written
    // The name JSON Lines gives the file of a record, from its path; the path itself when unset.
    std::function<std::string_view(std::string_view path)> fileName;
    // Called by the writer with the number of rows written so far.
    std::function<void(std::uint64_t)> rowsWritten;
    // Input bytes per range; 0 picks a size by format (tests set a small one to get many).
    std::uint64_t rangeBytes = 0;
    // Masks the columns of the record type (before `columns` picks them) when set.
    const Masking* masking = nullptr;
};

// Whether exportIndex decodes the format on many threads: csv, xml, html and jsonl.
bool decodesInParallel(ExportFormat format);

// Decodes every row of `index` and writes the grid of `titles` (the titles of the columns
// written) to `out`, then commits it. For the formats decodesInParallel names, ranges of records
// (across files) decode on `job.threads` threads, each into a buffer of its own, and the buffers
// are written in file order, so the bytes are exportGrid's whatever the thread count; a fixed
// number of buffers is in flight, so memory does not grow with the files. The other formats
// (xlsx and sqlite, whose libraries take up most of their time) are written by exportGrid on
// this thread. Throws WriteError, FileReadError or Cancelled; of several
// failures, the one a single thread would have met first.
CutCells exportIndex(const RecordIndex& index, const DecodeContext& context,
                     const std::vector<std::string>& titles, Output& out, const IndexExport& job);

}  // namespace tallyscope
