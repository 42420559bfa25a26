#include "analysis/duration_counts.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tallyscope {

void DurationCounts::merge(const DurationCounts& other) {
    for (const auto& [seconds, count] : other.counts_) {
        counts_[seconds] += count;
    }
    total_ += other.total_;
}

std::optional<double> DurationCounts::quantile(double q) const {
    if (total_ == 0) {
        return std::nullopt;
    }
    std::vector<std::pair<double, std::uint64_t>> sorted(counts_.begin(), counts_.end());
    std::sort(sorted.begin(), sorted.end());
    const double position = q * static_cast<double>(total_ - 1);
    const auto below = static_cast<std::uint64_t>(std::floor(position));
    const double fraction = position - static_cast<double>(below);
    // The values at ranks `below` and `below + 1` (from 0), walking the counts.
    std::uint64_t seen = 0;
    std::size_t i = 0;
    while (seen + sorted[i].second <= below) {
        seen += sorted[i].second;
        ++i;
    }
    const double low = sorted[i].first;
    if (fraction == 0.0) {
        return low;
    }
    const double high = below + 1 < seen + sorted[i].second ? low : sorted[i + 1].first;
    return low + (high - low) * fraction;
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
