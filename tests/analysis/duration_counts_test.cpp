/*
 * Checks the quantiles of a collection of durations, and the labels of the bins durations fall in.
 * The quantiles are held first against worked figures, then against a plain sort-and-interpolate
 * function over the same values. The larger test runs every pairing of six part sizes through both
 * ways of combining parts, so that neither the split nor the way of joining may alter a result.
 */
#include "analysis/duration_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallyscope {
namespace {

TEST(DurationCounts, QuantilesInterpolateAsNumpyDoes) {
    // numpy.quantile([10, 30, 60, 60, 120, 600], q): 0.5 -> 60, 0.95 -> 480, 0.25 -> 37.5.
    DurationCounts counts;
    // The values go in unsorted, so the ranks have to come from the collection itself.
    for (double seconds : {600.0, 60.0, 10.0, 120.0, 60.0, 30.0}) {
        counts.add(seconds);
    }
    EXPECT_EQ(counts.quantile(0.5), 60.0);
    // Rank 0.95 * 5 is 4.75, three quarters of the way from 120 to 600. The comparison allows for
    // rounding, since 0.95 has no exact binary form.
    EXPECT_DOUBLE_EQ(*counts.quantile(0.95), 480.0);
    EXPECT_DOUBLE_EQ(*counts.quantile(0.25), 37.5);
    EXPECT_EQ(counts.quantile(0.0), 10.0);
    EXPECT_EQ(counts.quantile(1.0), 600.0);
    // With no durations there is no quantile, so the result is empty rather than 0.
    EXPECT_FALSE(DurationCounts().quantile(0.5));
    DurationCounts one;
    one.add(7.5);
    EXPECT_EQ(one.quantile(0.95), 7.5);
}

// The q-quantile of `values` as numpy computes it: sorted, linear between the two ranks around
// q (n - 1).
double numpyQuantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    // The values must not be empty: the size is unsigned, and 0 - 1 would wrap to a huge rank.
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At q = 1 the lower rank is already the last, so it stands in for its missing neighbour, with
    // a weight of 0.
    const double above = below + 1 < values.size() ? values[below + 1] : values[below];
    return values[below] + (above - values[below]) * (position - static_cast<double>(below));
}

TEST(DurationCounts, ManyDurationsAndMergesKeepEveryValue) {
    // Enough values to be folded many times over, with repeats, -0 and 0, few distinct ones
    // in one part and many in the other; parts merged and summed with values folded and not
    // yet.
    struct Case {
        int count;
        int distinct;
    };
    const Case cases[] = {{1, 1}, {63, 63}, {64, 64}, {65, 3}, {1000, 7}, {5000, 4999}};
    for (const Case& first : cases) {
        for (const Case& second : cases) {
            DurationCounts a, b;
            std::vector<double> all;
            for (int i = 0; i < first.count; ++i) {
                // 7919 shares no factor with any of the distinct counts, so the first that many
                // steps visit each value once, out of order. Steps of 0.5 are exact in binary,
                // which lets the quantiles be compared exactly.
                const double seconds = (i * 7919 % first.distinct) * 0.5;
                // Only some zeros go in as -0, while the reference list gets plain 0; the two must
                // count as one value.
                a.add(i % 5 == 0 && seconds == 0 ? -0.0 : seconds);
                all.push_back(seconds);
            }
            for (int i = 0; i < second.count; ++i) {
                // The parts can share values: seven distinct ones in the first reach 3.0, where
                // this part starts, so combining has to add up equal durations.
                const double seconds = 3.0 + (i * 104729 % second.distinct);
                b.add(seconds);
                all.push_back(seconds);
            }
            // Summed at once with an empty part, and merged, one folded and one not.
            const DurationCounts none;
            // The sum has to be taken before the merge, since afterwards a already holds b's
            // values and they would count twice.
            const DurationCounts summed = DurationCounts::sum({&b, &none, &a});
            a.merge(b);
            ASSERT_EQ(a.count(), all.size());
            ASSERT_EQ(summed.count(), all.size());
            b.settle();
            for (double q : {0.0, 0.25, 0.5, 0.95, 1.0}) {
                EXPECT_EQ(a.quantile(q), numpyQuantile(all, q))
                    << first.count << " + " << second.count << " at " << q;
                EXPECT_EQ(summed.quantile(q), numpyQuantile(all, q))
                    << first.count << " + " << second.count << " at " << q;
            }
            // The last values in the list are b's own, so this shows that being summed, merged
            // from and settled left b's contents as they were.
            EXPECT_EQ(b.quantile(0.5), numpyQuantile({all.end() - second.count, all.end()}, 0.5));
        }
    }
}

TEST(DurationCounts, BinsHoldTheirLowerBound) {
    struct Case {
        double seconds;
        std::string_view bin;
    };
    // Zero has a bin to itself, and anything above it but below 10 falls in the next, as 0.4 does.
    // Pairs such as 179 and 180 show that a boundary value belongs to the upper bin.
    const Case cases[] = {
        {0, "0"},
        {0.4, "1-10 s"},
        {1, "1-10 s"},
        {9.9, "1-10 s"},
        {10, "10-30 s"},
        {29, "10-30 s"},
        {30, "30-60 s"},
        {60, "1-3 min"},
        {179, "1-3 min"},
        {180, "3-10 min"},
        {600, "10-30 min"},
        {1799, "10-30 min"},
        {1800, "over 30 min"},
        {86400, "over 30 min"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(durationBinLabel(durationBin(c.seconds)), c.bin) << c.seconds;
    }
}

}  // namespace
}  // namespace tallyscope
