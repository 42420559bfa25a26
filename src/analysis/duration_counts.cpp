#include "analysis/duration_counts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace tallyscope {

namespace {

// `runs` (in increasing order) and `appended` and `mergedIn` (in no order) as one list of runs
// in increasing order: equal durations add their counts.
template <typename Run>
std::vector<Run> combine(const std::vector<Run>& runs, std::vector<double> appended,
                         std::vector<Run> mergedIn) {
    std::sort(appended.begin(), appended.end());
    for (std::size_t i = 0; i < appended.size();) {
        const double seconds = appended[i];
        std::uint64_t count = 0;
        for (; i < appended.size() && appended[i] == seconds; ++i) {
            ++count;
        }
        mergedIn.push_back({seconds, count});
    }
    const auto earlier = [](const Run& a, const Run& b) { return a.seconds < b.seconds; };
    std::sort(mergedIn.begin(), mergedIn.end(), earlier);
    std::vector<Run> merged;
    merged.reserve(runs.size() + mergedIn.size());
    std::merge(runs.begin(), runs.end(), mergedIn.begin(), mergedIn.end(),
               std::back_inserter(merged), earlier);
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

}  // namespace

void DurationCounts::fold() {
    runs_ = combine(runs_, std::move(appended_), std::move(mergedIn_));
    appended_.clear();
    mergedIn_.clear();
}

std::vector<DurationCounts::Run> DurationCounts::sortedRuns() const {
    return combine(runs_, appended_, mergedIn_);
}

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
    const std::vector<Run> sorted = sortedRuns();
    std::size_t k = 0;
    for (double q : qs) {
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
