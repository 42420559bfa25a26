// The figures of one group's sums over a report's period.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/traffic_accumulator.h"
#include "analysis/traffic_report.h"

namespace tallyscope {

struct Period {
    Milliseconds fromMs = 0, toMs = 0;
    std::int64_t firstBucket = 0;  // in buckets since 1970
    std::size_t buckets = 0;
    std::int64_t firstHour = 0;  // in hours since 1970
    std::size_t hours = 0;
};

// The sums of all the groups, on all cores bucket by bucket.
GroupTally sumOfGroups(const std::vector<const GroupTally*>& groups);

// The figures of one group (or of all calls, the groups' sums), its runs of calls sorted.
// `everyBucket` lists every bucket of the period, not only those the group's calls touch;
// `onAllCores` makes the buckets' figures side by side.
GroupReport reportGroup(const GroupTally& group, const std::vector<const CallIntervals*>& runs,
                        const Period& period, const ReportOptions& options, bool everyBucket,
                        bool onAllCores = false);

}  // namespace tallyscope
