// Writing records to a file through the converter's own writers, atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "module/opened_input.h"
#include "reader/progress.h"

namespace tallyscope::python {

struct ConversionRequest {
    InputRequest input;
    std::string outPath;
    std::string format;                   // csv (txt, xls), xml, html, xlsx, sqlite or jsonl
    std::optional<std::string> encoding;  // csv, xml, html: gbk (default) or utf-8
    bool header = true;                   // csv: the title line
    std::int64_t firstRecord = 0;
    std::optional<std::int64_t> recordCount;
};

struct Conversion {
    std::uint64_t records = 0;  // written
    std::string cutCells;       // XLSX: which cells were cut to Excel's limit; empty when none
};

// Writes the records of the range to outPath, replacing it only once complete. `progress` may
// cancel it, which leaves the old file. Throws ArgumentError, InputError, FileReadError,
// WriteError or Cancelled.
Conversion convertRecords(const ConversionRequest& request, Progress* progress = nullptr);

// How many records the inputs hold as that type, from the framing alone.
std::uint64_t countRecords(const InputRequest& request);

}  // namespace tallyscope::python
