/*
 * Keeps a set of durations as sorted (value, count) runs beside two unsorted waiting lists, and
 * reads quantiles and histogram bins from durations. New values and merged-in runs wait until
 * fold() sorts them into the runs. A const reader that finds something waiting builds the combined
 * list on the side and leaves the object as it was, so it pays for the sort again on the next read
 * unless settle() came first. total_ counts calls, not runs, and must match the sum over all three
 * lists, since the quantile walk relies on it to stop in range.
 */
#include "analysis/duration_counts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "analysis/parallel_for.h"

namespace tallyscope {

namespace {

// Two lists of runs in increasing order as one: equal durations add their counts.
template <typename Run>
std::vector<Run> mergeSorted(const std::vector<Run>& a, const std::vector<Run>& b) {
    std::vector<Run> merged;
    merged.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged),
               [](const Run& x, const Run& y) { return x.seconds < y.seconds; });
    // Compacts in place: kept never passes i, so no run is overwritten before it is read. Runs (3
    // s, 2), (3 s, 1), (5 s, 4) become (3 s, 3), (5 s, 4). Equal neighbours from the same input
    // are added too, which combine() counts on.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (kept > 0 && merged[kept - 1].seconds == merged[i].seconds) {
            merged[kept - 1].count += merged[i].count;
        } else {
            merged[kept++] = merged[i];
        }
    }
    merged.resize(kept);
    merged.shrink_to_fit();
    return merged;
}

// `runs` (in increasing order) and `appended` and `mergedIn` (in no order) as one list of runs
// in increasing order.
template <typename Run>
std::vector<Run> combine(const std::vector<Run>& runs, std::vector<double> appended,
                         std::vector<Run> mergedIn) {
    // Both waiting lists come by value: fold() moves its own in, while sortedRuns() hands over
    // copies and stays const.
    std::sort(appended.begin(), appended.end());
    for (std::size_t i = 0; i < appended.size();) {
        const double seconds = appended[i];
        std::uint64_t count = 0;
        for (; i < appended.size() && appended[i] == seconds; ++i) {
            ++count;
        }
        mergedIn.push_back({seconds, count});
    }
    // Several merged parts may hold the same duration; sorting only brings those runs together,
    // and mergeSorted adds them up.
    std::sort(mergedIn.begin(), mergedIn.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    return mergeSorted(runs, mergedIn);
}

}  // namespace

void DurationCounts::fold() {
    runs_ = combine(runs_, std::move(appended_), std::move(mergedIn_));
    appended_.clear();
    mergedIn_.clear();
}

std::vector<DurationCounts::Run> DurationCounts::sortedRuns() const {
    if (appended_.empty() && mergedIn_.empty()) {
        return runs_;
    }
    return combine(runs_, appended_, mergedIn_);
}

DurationCounts DurationCounts::sum(const std::vector<const DurationCounts*>& parts,
                                   bool onAllCores) {
    std::vector<std::vector<Run>> lists;
    DurationCounts sum;
    for (const DurationCounts* part : parts) {
        if (part->total_ > 0) {
            lists.push_back(part->sortedRuns());
            sum.total_ += part->total_;
        }
    }
    // Two lists at a time, as a merge sort's passes: each run is copied once a pass.
    while (lists.size() > 1) {
        std::vector<std::vector<Run>> merged((lists.size() + 1) / 2);
        // Each pair writes its own slot of a vector sized beforehand, so the pairs need no lock.
        const auto mergePair = [&](std::size_t pair) {
            merged[pair] = mergeSorted(lists[2 * pair], lists[2 * pair + 1]);
        };
        if (onAllCores) {
            parallelFor(lists.size() / 2, mergePair);
        } else {
            for (std::size_t pair = 0; pair < lists.size() / 2; ++pair) {
                mergePair(pair);
            }
        }
        // The odd list out goes to the last slot, which no pair writes: of 5 lists, the pairs fill
        // slots 0 and 1 and list 4 moves to slot 2.
        if (lists.size() % 2 == 1) {
            merged.back() = std::move(lists.back());
        }
        lists = std::move(merged);
    }
    if (!lists.empty()) {
        sum.runs_ = std::move(lists.front());
    }
    return sum;
}

// The other's sorted runs wait with the unsorted ones, so a series of small merges shares one
// later sort.
void DurationCounts::merge(const DurationCounts& other) {
    appended_.insert(appended_.end(), other.appended_.begin(), other.appended_.end());
    mergedIn_.insert(mergedIn_.end(), other.mergedIn_.begin(), other.mergedIn_.end());
    mergedIn_.insert(mergedIn_.end(), other.runs_.begin(), other.runs_.end());
    total_ += other.total_;
    foldWhenDue();
}

std::vector<std::optional<double>> DurationCounts::quantiles(
    std::initializer_list<double> qs) const {
    std::vector<std::optional<double>> values(qs.size());
    if (total_ == 0) {
        return values;
    }
    // Settled counts are read where they are.
    std::vector<Run> combined;
    if (!appended_.empty() || !mergedIn_.empty()) {
        combined = sortedRuns();
    }
    const std::vector<Run>& sorted = combined.empty() ? runs_ : combined;
    std::size_t k = 0;
    for (double q : qs) {
        // For 10, 20, 20, 40 s and q = 0.95 the position is 2.85: rank 2 is 20, rank 3 is 40, and
        // the result is 20 + 20 * 0.85 = 37 s.
        const double position = q * static_cast<double>(total_ - 1);
        const auto below = static_cast<std::uint64_t>(std::floor(position));
        const double fraction = position - static_cast<double>(below);
        // The values at ranks `below` and `below + 1` (from 0), walking the counts.
        std::uint64_t seen = 0;
        std::size_t i = 0;
        while (seen + sorted[i].count <= below) {
            seen += sorted[i].count;
            ++i;
        }
        const double low = sorted[i].seconds;
        // At q = 1 the fraction is 0 and there is no next run; testing the fraction first keeps
        // the read within the list.
        const double high =
            fraction == 0.0 || below + 1 < seen + sorted[i].count ? low : sorted[i + 1].seconds;
        values[k++] = low + (high - low) * fraction;
    }
    return values;
}

namespace {

struct Bin {
    double below;  // the bin takes durations under this
    std::string_view label;
    std::string_view name;
};
// The first bound is not used in the search, as durationBin settles bin 0 itself; the infinite
// last bound ends the search for any finite duration.
constexpr Bin kBins[kDurationBinCount] = {
    {0.0, "0", "0"},
    {10.0, "1-10 s", "1_10s"},
    {30.0, "10-30 s", "10_30s"},
    {60.0, "30-60 s", "30_60s"},
    {180.0, "1-3 min", "1_3min"},
    {600.0, "3-10 min", "3_10min"},
    {1800.0, "10-30 min", "10_30min"},
    {INFINITY, "over 30 min", "over_30min"},
};

}  // namespace

std::size_t durationBin(double seconds) {
    // Written as a negation so that a negative duration or a NaN also lands in bin 0. 10.0 passes
    // the bound of bin 1 and stops at bin 2, "10-30 s".
    if (!(seconds > 0.0)) {
        return 0;
    }
    std::size_t bin = 1;
    while (seconds >= kBins[bin].below) {
        ++bin;
    }
    return bin;
}

std::string_view durationBinLabel(std::size_t bin) {
    return kBins[bin].label;
}
std::string_view durationBinName(std::size_t bin) {
    return kBins[bin].name;
}

}  // namespace tallyscope
