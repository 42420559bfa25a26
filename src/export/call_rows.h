// The calls table: one row per record, the same columns whatever the type, in csv, jsonl,
// sqlite or xlsx.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "calls/call_reader.h"
#include "export/call_cells.h"
#include "export/grid_export.h"
#include "privacy/row_masker.h"

namespace tallyscope {

struct CallExport {
    ExportFormat format = ExportFormat::Csv;
    bool titleRow = true;
    bool byteOrderMark = false;
    std::vector<std::size_t> columns;  // indices into callColumnTitles()
    unsigned threads = 1;
    Progress* progress = nullptr;
    // Calls for which this is false are left out; unset: all.
    std::function<bool(const Call&)> keep;
    // Called by the writer with the number of rows written so far.
    std::function<void(std::uint64_t)> rowsWritten;
    // Masks the calls' values (a plan over callMaskColumns()) once `keep` has chosen them.
    const Masking* masking = nullptr;
};

// Writes the calls of every slice of `plan` in file and record order and commits `out`. csv
// and jsonl read slices on `job.threads` threads, a bounded number at a time, and write them
// in turn. Returns the rows written.
std::uint64_t exportCalls(const CallPlan& plan, Output& out, const CallExport& job);

// Writes the calls given, in the order given (a sorted table), and commits `out`.
std::uint64_t exportCallList(const std::vector<Call>& calls, const CallPlan& plan, Output& out,
                             const CallExport& job);

}  // namespace tallyscope
