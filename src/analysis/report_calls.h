// A traffic report read from record files: the calls read on all cores into one sum per
// thread, the sums merged and the report made. The front ends parse, call this and write.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/traffic_accumulator.h"
#include "analysis/traffic_report.h"
#include "calls/call_query.h"
#include "calls/call_reader.h"

namespace tallyscope {

// Frees spent sums on all cores.
struct ReleasedOnAllCores {
    void operator()(TrafficAccumulator* sums) const {
        sums->release();
        delete sums;
    }
};

struct ReportRun {
    TrafficReport report;
    std::vector<CallFile> files;  // as the reader took them; entry -1 for those skipped
    // The sums the report was made of, freed with the run: a process that ends with the
    // report need not free them at all.
    std::unique_ptr<TrafficAccumulator, ReleasedOnAllCores> sums;
};

// Reads the calls of `read.paths` that meet every condition of `where` (the roles the report
// and the conditions need are added to `read.roles`). Throws as forEachCallParallel does, and
// ReportError.
ReportRun reportCalls(CallReadOptions read, const ReportOptions& options,
                      const std::vector<CallCondition>& where, Progress* progress = nullptr);

// For each entry, what the report by `keys` cannot show from it: "entry 14 has no trunk_out"
// (a key role without a column: `fatal` is set) or "entry 7 has no start: ..." (its calls are
// in the totals only).
std::vector<std::string> roleProblems(const std::vector<int>& entries,
                                      const std::vector<ReportKey>& keys, bool& fatal);

}  // namespace tallyscope
