#include "analysis/duration_counts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace tallyscope {

namespace {

std::size_t slotOf(double seconds, std::size_t mask) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

}  // namespace

void DurationCounts::add(double seconds, std::uint64_t count) {
    if (seconds == 0.0) {
        seconds = 0.0;  // -0 and 0 are one duration
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slotOf(seconds, mask);; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.count == 0) {
            slot = {seconds, count};
            ++used_;
            break;
        }
        if (slot.seconds == seconds) {
            slot.count += count;
            break;
        }
    }
    total_ += count;
}

void DurationCounts::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{0.0, 0});
    used_ = 0;
    const std::uint64_t total = total_;
    for (const Slot& slot : old) {
        if (slot.count > 0) {
            add(slot.seconds, slot.count);
        }
    }
    total_ = total;
}

void DurationCounts::merge(const DurationCounts& other) {
    for (const Slot& slot : other.slots_) {
        if (slot.count > 0) {
            add(slot.seconds, slot.count);
        }
    }
}

std::vector<std::optional<double>> DurationCounts::quantiles(
    std::initializer_list<double> qs) const {
    std::vector<std::optional<double>> values(qs.size());
    if (total_ == 0) {
        return values;
    }
    std::vector<std::pair<double, std::uint64_t>> sorted;
    sorted.reserve(used_);
    for (const Slot& slot : slots_) {
        if (slot.count > 0) {
            sorted.emplace_back(slot.seconds, slot.count);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    std::size_t k = 0;
    for (double q : qs) {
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
        const double high =
            fraction == 0.0 || below + 1 < seen + sorted[i].second ? low : sorted[i + 1].first;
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
