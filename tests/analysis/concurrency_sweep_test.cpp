// Peak simultaneous calls: the sweep against a count of every millisecond, and the count by
// second (of runs sorted or not) against the sweep.
#include "analysis/concurrency_sweep.h"

#include <gtest/gtest.h>

#include <random>

namespace tallyscope {
namespace {

struct Interval {
    Milliseconds start, end;
};

// Calls starting on whole seconds over ten minutes from `from`, some lasting whole seconds
// (ends meeting other starts), some with milliseconds, some 0.
std::vector<Interval> randomIntervals(unsigned seed, Milliseconds from) {
    std::mt19937 random(seed);
    std::vector<Interval> intervals;
    for (int i = 0; i < 300; ++i) {
        const Milliseconds start = from + 1000 * static_cast<Milliseconds>(random() % 600);
        Milliseconds length = 1000 * static_cast<Milliseconds>(random() % 90);
        if (random() % 3 == 0) {
            length += random() % 1000;
        }
        intervals.push_back({start, start + length});
    }
    return intervals;
}

TEST(ConcurrencySweep, PeaksAgreeWithACountOfEveryMoment) {
    const Milliseconds from = 1'700'000'000'000;
    const SweepBuckets buckets{from, 60'000, 12};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<Interval> intervals = randomIntervals(seed, from);
        // Dealt over three runs, as three threads would.
        std::vector<CallIntervals> runs(3);
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            if (intervals[i].end > intervals[i].start) {
                runs[i % 3].add(intervals[i].start, intervals[i].end);
            }
        }
        std::vector<const CallIntervals*> unsorted = {&runs[0], &runs[1], &runs[2]};
        const std::optional<SweepResult> counted =
            sweepPeaksBySecond(unsorted, buckets, from, from + 720'000);
        ASSERT_TRUE(counted);
        for (CallIntervals& run : runs) {
            run.sort();
        }
        const SweepResult swept = sweepPeaks(unsorted, buckets);
        // Sorted runs are counted by slices of the seconds instead.
        const std::optional<SweepResult> countedSorted =
            sweepPeaksBySecond(unsorted, buckets, from, from + 720'000);
        ASSERT_TRUE(countedSorted);

        // The oracle: calls in progress at each millisecond, [start, end).
        std::vector<std::uint64_t> inProgress(720'000, 0);
        for (const Interval& interval : intervals) {
            for (Milliseconds at = interval.start; at < interval.end; ++at) {
                ++inProgress[static_cast<std::size_t>(at - from)];
            }
        }
        std::uint64_t peak = 0;
        Milliseconds peakAt = 0;
        std::vector<std::uint64_t> bucketPeak(12, 0);
        for (std::size_t i = 0; i < inProgress.size(); ++i) {
            if (inProgress[i] > peak) {
                peak = inProgress[i];
                peakAt = from + static_cast<Milliseconds>(i);
            }
            bucketPeak[i / 60'000] = std::max(bucketPeak[i / 60'000], inProgress[i]);
        }
        EXPECT_EQ(swept.overall.calls, peak);
        EXPECT_EQ(swept.overall.at, peakAt);
        EXPECT_EQ(counted->overall.calls, peak);
        EXPECT_EQ(counted->overall.at, peakAt);
        EXPECT_EQ(countedSorted->overall.calls, peak);
        EXPECT_EQ(countedSorted->overall.at, peakAt);
        for (std::size_t b = 0; b < 12; ++b) {
            EXPECT_EQ(swept.bucket(b).calls, bucketPeak[b]) << b;
            EXPECT_EQ(counted->bucket(b).calls, bucketPeak[b]) << b;
            EXPECT_EQ(counted->bucket(b).at, swept.bucket(b).at) << b;
            EXPECT_EQ(countedSorted->bucket(b).calls, bucketPeak[b]) << b;
            EXPECT_EQ(countedSorted->bucket(b).at, swept.bucket(b).at) << b;
        }
    }
}

TEST(ConcurrencySweep, CountingBySecondDeclinesWhatItCannotCount) {
    CallIntervals run;
    run.add(1'500, 3'000);  // a start within a second
    EXPECT_FALSE(sweepPeaksBySecond({&run}, {}, 0, 10'000));
    run.sort();
    EXPECT_FALSE(sweepPeaksBySecond({&run}, {}, 0, 10'000));
    EXPECT_FALSE(sweepPeaksBySecond({&run}, {}, 2'000, 10'000));  // a call before the span
    EXPECT_FALSE(sweepPeaksBySecond({&run}, {}, 0, Milliseconds{3} * 366 * 86'400'000));
}

}  // namespace
}  // namespace tallyscope
