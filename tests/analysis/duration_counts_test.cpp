#include "analysis/duration_counts.h"

#include <gtest/gtest.h>

namespace tallyscope {
namespace {

TEST(DurationCounts, QuantilesInterpolateAsNumpyDoes) {
    // numpy.quantile([10, 30, 60, 60, 120, 600], q): 0.5 -> 60, 0.95 -> 480, 0.25 -> 37.5.
    DurationCounts counts;
    for (double seconds : {600.0, 60.0, 10.0, 120.0, 60.0, 30.0}) {
        counts.add(seconds);
    }
    EXPECT_EQ(counts.quantile(0.5), 60.0);
    EXPECT_DOUBLE_EQ(*counts.quantile(0.95), 480.0);
    EXPECT_DOUBLE_EQ(*counts.quantile(0.25), 37.5);
    EXPECT_EQ(counts.quantile(0.0), 10.0);
    EXPECT_EQ(counts.quantile(1.0), 600.0);
    EXPECT_FALSE(DurationCounts().quantile(0.5));
    DurationCounts one;
    one.add(7.5);
    EXPECT_EQ(one.quantile(0.95), 7.5);
}

TEST(DurationCounts, BinsHoldTheirLowerBound) {
    struct Case {
        double seconds;
        std::string_view bin;
    };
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
