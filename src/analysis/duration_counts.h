// The durations of a set of calls, exactly: how many calls lasted each value. Durations are
// appended as they come, which touches one line of memory, and every so often sorted and
// folded into (value, count) runs, so memory stays within the distinct values however many
// calls there are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace tallyscope {

class DurationCounts {
  public:
    void add(double seconds) {
        appended_.push_back(seconds == 0.0 ? 0.0 : seconds);  // -0 and 0 are one duration
        ++total_;
        foldWhenDue();
    }
    void merge(const DurationCounts& other);
    // Folds in what waits, so that reading the quantiles takes no sort.
    void settle() {
        if (!appended_.empty() || !mergedIn_.empty()) {
            fold();
        }
    }
    // The durations of all of `parts` together, merging their sorted runs, pairs of them side
    // by side with `onAllCores`.
    static DurationCounts sum(const std::vector<const DurationCounts*>& parts,
                              bool onAllCores = false);
    std::uint64_t count() const { return total_; }
    // The q-quantile (0 <= q <= 1) with linear interpolation between the two values around
    // position q (n - 1), as numpy and pandas compute it by default; empty for no calls.
    std::optional<double> quantile(double q) const { return quantiles({q})[0]; }
    std::vector<std::optional<double>> quantiles(std::initializer_list<double> qs) const;

  private:
    struct Run {
        double seconds;
        std::uint64_t count;
    };
    // Folds what was appended or merged in into the runs once it is as long as they are, so
    // that each value is folded a few times at most.
    void foldWhenDue() {
        const std::size_t waiting = appended_.size() + mergedIn_.size();
        if (waiting >= kFirstFold && waiting >= runs_.size()) {
            fold();
        }
    }
    void fold();
    // The runs with the appended durations folded in, for reading.
    std::vector<Run> sortedRuns() const;
    static constexpr std::size_t kFirstFold = 64;
    std::vector<double> appended_;
    std::vector<Run> mergedIn_;  // runs of merged parts, in no order
    std::vector<Run> runs_;      // in increasing order of duration
    std::uint64_t total_ = 0;
};

// The duration histogram's bins: 0, 1-10 s, 10-30 s, 30-60 s, 1-3 min, 3-10 min, 10-30 min,
// over 30 min. Each bin holds its lower bound and not its upper (10 s goes to 10-30 s); a
// duration above 0 but under 1 s goes to 1-10 s.
inline constexpr std::size_t kDurationBinCount = 8;
using DurationHistogram = std::array<std::uint64_t, kDurationBinCount>;
std::size_t durationBin(double seconds);
// "0", "1-10 s", ..., "over 30 min"
std::string_view durationBinLabel(std::size_t bin);
// "0", "1_10s", ..., "over_30min": column names.
std::string_view durationBinName(std::size_t bin);

}  // namespace tallyscope
