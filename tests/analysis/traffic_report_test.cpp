// Every figure of a small set of calls, each worked out by hand below from the calls' times.
#include "analysis/traffic_report.h"

#include <gtest/gtest.h>

#include <map>

#include "analysis/traffic_accumulator.h"
#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

// Saturday 1 March 2025 is day 1; day 2 has no calls; day 3 is 3 March.
LocalSeconds at(unsigned day, int hour, int minute, int second = 0) {
    // Hour 24 is allowed and gives the next midnight: at(3, 24, 0) is the end of day 3.
    return (daysFromCivil({2025, 3, day}) * 24 + hour) * 3600 + minute * 60 + second;
}

// Leaving answered unset makes the report decide from the call itself: call 1, with 120 seconds
// and no flag, is expected to count as answered.
Call makeCall(std::string trunk, std::optional<LocalSeconds> start, double duration,
              std::optional<bool> answered = std::nullopt, std::string cause = "",
              std::optional<double> fee = std::nullopt) {
    Call call;
    call.trunkOut = std::move(trunk);
    call.start = start;
    call.duration = duration;
    call.answered = answered;
    call.cause = std::move(cause);
    call.fee = fee;
    return call;
}

// Group A: a busy 10 o'clock on day 1 (calls 1, 2, 3, 8, 9), one call on day 3 and one without
// a start. Group B: a call across midnight and one on day 3.
std::vector<Call> fixtureCalls() {
    return {
        makeCall("A", at(1, 10, 0), 120, std::nullopt, "16", 1.5),    // 1: 10:00-10:02
        makeCall("A", at(1, 10, 59), 180, std::nullopt, "16"),        // 2: 10:59-11:02
        makeCall("A", at(1, 10, 30), 0, false, "17"),                 // 3: an attempt
        makeCall("B", at(1, 23, 58), 300, std::nullopt, "16", 2.25),  // 4: to 00:03 on day 2
        makeCall("A", at(3, 10, 15), 600, std::nullopt, "16"),        // 5: 10:15-10:25
        makeCall("B", at(3, 9, 0), 45, true),                         // 6
        makeCall("A", std::nullopt, 30, true),                        // 7: no start
        makeCall("A", at(1, 10, 1), 60),                              // 8: 10:01-10:02
        makeCall("A", at(1, 10, 2), 10),  // 9: starts as 1 and 8 end: not simultaneous
    };
}

ReportOptions byTrunkHourly() {
    ReportOptions options;
    options.keys = parseReportKeys("trunk_out");
    options.bucketSeconds = 3600;
    // The blocking the circuits are worked out for, here 1%.
    options.gos = 0.01;
    return options;
}

TrafficReport reportOf(const std::vector<Call>& calls, const ReportOptions& options) {
    TrafficAccumulator sums(options);
    for (const Call& call : calls) {
        sums.add(call);
    }
    // The accumulator is moved into the report, so it must not be used after this.
    return makeTrafficReport(std::move(sums));
}

constexpr double kPeriod = 3 * 86400.0;  // the whole days the calls touch

TEST(TrafficReport, GroupFiguresByHand) {
    const ReportOptions options = byTrunkHourly();
    const TrafficReport report = reportOf(fixtureCalls(), options);
    // The calls run from 10:00 on day 1 to 10:25 on day 3, and the period is widened to whole
    // days. Its end is exclusive, the midnight after day 3.
    EXPECT_EQ(report.from, at(1, 0, 0));
    EXPECT_EQ(report.to, at(3, 24, 0));
    ASSERT_EQ(report.groups.size(), 2u);
    // Call 7. It still counts in the totals of group A, but in no figure that needs a time.
    EXPECT_EQ(report.untimedCalls, 1u);

    const GroupReport& a = report.groups[0];
    EXPECT_EQ(a.key, std::vector<std::string>{"A"});
    // Calls 1, 2, 3, 5, 7, 8 and 9. All but call 3 are answered.
    EXPECT_EQ(a.total.attempts, 7u);
    EXPECT_EQ(a.total.answered, 6u);
    EXPECT_DOUBLE_EQ(*a.total.asrPercent, 600.0 / 7);
    // Answered: 120 + 180 + 600 + 30 + 60 + 10 = 1000 s.
    EXPECT_DOUBLE_EQ(a.total.answeredMinutes, 1000.0 / 60);
    EXPECT_DOUBLE_EQ(*a.total.acdSeconds, 1000.0 / 6);
    // Sorted 10 30 60 120 180 600: median (60 + 120) / 2; 95% at rank 4.75: 180 + 0.75 * 420.
    EXPECT_DOUBLE_EQ(*a.total.medianSeconds, 90);
    EXPECT_DOUBLE_EQ(*a.total.p95Seconds, 495);
    // Only call 1 of this group has a fee; calls without one add nothing.
    EXPECT_DOUBLE_EQ(*a.total.feeTotal, 1.5);
    // Carried: every answered call with a start, 970 s over three days.
    EXPECT_DOUBLE_EQ(a.total.erlangs, 970 / kPeriod);
    // Calls 1 and 8 overlap from 10:01 to 10:02. Call 9 starts at the second both end, so ends
    // must be taken before starts, or the peak would be 3.
    EXPECT_EQ(a.total.peakCalls, 2u);
    EXPECT_EQ(a.total.peakAt, at(1, 10, 1));
    // The seven attempts from the shortest bin up: 0 s, none, 10 s, 30 s, 60 and 120 s together,
    // 180 s, 600 s, none. The unanswered call and the call without a start are included.
    const DurationHistogram histogram = {1, 0, 1, 1, 2, 1, 1, 0};
    EXPECT_EQ(a.total.histogram, histogram);
    // Cause 16 comes from calls 1, 2 and 5, and 17 from call 3. Calls 7, 8 and 9 have no cause and
    // are not listed, yet the percentage is still taken of all seven attempts.
    ASSERT_EQ(a.total.topCauses.size(), 2u);
    EXPECT_EQ(a.total.topCauses[0].cause, "16");
    EXPECT_EQ(a.total.topCauses[0].count, 3u);
    EXPECT_DOUBLE_EQ(a.total.topCauses[0].percent, 300.0 / 7);
    EXPECT_EQ(a.total.topCauses[1].cause, "17");
    // Hours: day 1 10h 120 + 60 + 60 + 10 = 250 s, 11h 120 s; day 3 10h 600 s.
    EXPECT_EQ(a.busyHour, at(3, 10, 0));
    EXPECT_DOUBLE_EQ(a.busyHourErlangs, 600.0 / 3600);
    // 10 o'clock over the three days, the empty day 2 included: (250 + 0 + 600) / 3.
    EXPECT_EQ(a.consistentBusyHour, 10);
    EXPECT_DOUBLE_EQ(a.consistentBusyHourErlangs, 850.0 / 3 / 3600);
    EXPECT_EQ(a.consistentBusyHourDays, 3u);
    // 0.0787 E at 1%: B(1) = A / (1 + A) = 0.073, B(2) = A B(1) / (2 + A B(1)) = 0.0029.
    EXPECT_EQ(a.circuits, 2u);

    const GroupReport& b = report.groups[1];
    EXPECT_EQ(b.total.attempts, 2u);
    EXPECT_EQ(b.total.answered, 2u);
    // Only two durations, 45 and 300 s: the median is halfway between them, and the 95% point lies
    // at rank 0.95, which gives 287.25.
    EXPECT_DOUBLE_EQ(*b.total.medianSeconds, 172.5);
    EXPECT_DOUBLE_EQ(*b.total.p95Seconds, 45 + 0.95 * 255);
    EXPECT_DOUBLE_EQ(b.total.erlangs, 345 / kPeriod);
    EXPECT_EQ(b.total.peakCalls, 1u);
    // Calls 4 and 6 both reach the peak of 1, on different days; the earlier moment is the one
    // reported.
    EXPECT_EQ(b.total.peakAt, at(1, 23, 58));
    // Across midnight: 120 s at 23h on day 1, 180 s at 0h on day 2.
    EXPECT_EQ(b.busyHour, at(2, 0, 0));
    EXPECT_DOUBLE_EQ(b.busyHourErlangs, 180.0 / 3600);
    EXPECT_EQ(b.consistentBusyHour, 0);
    // The 180 s at 0h are spread over three days, 60 s a day. That beats 23h with 40 s and 9h with
    // 15 s.
    EXPECT_DOUBLE_EQ(b.consistentBusyHourErlangs, 60.0 / 3600);
    EXPECT_TRUE(b.total.topCauses.size() == 1 && b.total.topCauses[0].count == 1);

    const GroupReport& all = report.all;
    EXPECT_EQ(all.total.attempts, 9u);
    EXPECT_EQ(all.total.answered, 8u);
    EXPECT_DOUBLE_EQ(*all.total.feeTotal, 3.75);
    // Group A's 970 s and group B's 345 s.
    EXPECT_DOUBLE_EQ(all.total.erlangs, 1315 / kPeriod);
    // Taken over all calls together and not as the sum of the groups' peaks, 2 and 1, which fall
    // at different times.
    EXPECT_EQ(all.total.peakCalls, 2u);
    EXPECT_EQ(all.total.peakAt, at(1, 10, 1));
    EXPECT_EQ(all.busyHour, at(3, 10, 0));
}

TEST(TrafficReport, BucketsSplitCallsAtTheirEdges) {
    const TrafficReport report = reportOf(fixtureCalls(), byTrunkHourly());
    const GroupReport& a = report.groups[0];
    const GroupReport& b = report.groups[1];
    // All calls have every hour of the three days; a group the hours it was busy in.
    ASSERT_EQ(report.all.buckets.size(), 72u);
    // Indices count hours from the start of the period, so 10:00 on day 3 is 2 * 24 + 10 = 58. An
    // hour in which the group had no traffic has no entry.
    EXPECT_EQ(a.bucketIndices, (std::vector<std::size_t>{10, 11, 58}));
    EXPECT_EQ(b.bucketIndices, (std::vector<std::size_t>{23, 24, 57}));
    EXPECT_EQ(report.bucketStart(10), at(1, 10, 0));

    // bucket() returns null for an hour the group was idle in, so the pointers are checked before
    // they are dereferenced.
    ASSERT_TRUE(a.bucket(10) && a.bucket(11) && b.bucket(23) && b.bucket(24));
    const TrafficFigures& ten = *a.bucket(10);
    // Calls 1, 2, 3, 8 and 9 start in this hour; call 3 is the one not answered.
    EXPECT_EQ(ten.attempts, 5u);
    EXPECT_EQ(ten.answered, 4u);
    EXPECT_DOUBLE_EQ(ten.erlangs, 250.0 / 3600);
    EXPECT_EQ(ten.peakCalls, 2u);
    EXPECT_EQ(ten.peakAt, at(1, 10, 1));
    // Call 2 goes on into 11h: no attempt there, 120 s carried, one call from the hour's start.
    const TrafficFigures& eleven = *a.bucket(11);
    EXPECT_EQ(eleven.attempts, 0u);
    // With no attempts or answered calls to divide by, the ratios are missing rather than zero,
    // even though the hour carries traffic.
    EXPECT_FALSE(eleven.asrPercent);
    EXPECT_FALSE(eleven.acdSeconds);
    EXPECT_DOUBLE_EQ(eleven.erlangs, 120.0 / 3600);
    EXPECT_EQ(eleven.peakCalls, 1u);
    EXPECT_EQ(eleven.peakAt, at(1, 11, 0));
    EXPECT_EQ(a.bucket(12), nullptr);
    // For all calls the bucket number is also the position in the vector, since no hour is left
    // out. The groups' lists are sparse and have to be read through bucket().
    EXPECT_EQ(report.all.buckets[12].erlangs, 0.0);
    EXPECT_EQ(report.all.buckets[12].peakCalls, 0u);

    // Across midnight.
    EXPECT_EQ(b.bucket(23)->attempts, 1u);
    EXPECT_DOUBLE_EQ(b.bucket(23)->erlangs, 120.0 / 3600);
    EXPECT_EQ(b.bucket(24)->attempts, 0u);
    EXPECT_DOUBLE_EQ(b.bucket(24)->erlangs, 180.0 / 3600);
    EXPECT_EQ(b.bucket(24)->peakAt, at(2, 0, 0));

    // The empty day is there, hour by hour, with nothing in it.
    for (std::size_t hour = 25; hour < 48; ++hour) {
        // The loop starts at 25 because hour 24 still holds the last 180 s of call 4.
        EXPECT_EQ(a.bucket(hour), nullptr);
        EXPECT_EQ(b.bucket(hour), nullptr);
        EXPECT_EQ(report.all.buckets[hour].attempts, 0u);
        EXPECT_EQ(report.all.buckets[hour].erlangs, 0.0);
        EXPECT_EQ(report.all.buckets[hour].peakCalls, 0u);
    }
    // Bucket figures add up to the totals, but for the call without a start.
    std::uint64_t attempts = 0;
    double erlangHours = 0;
    for (const TrafficFigures& bucket : report.all.buckets) {
        attempts += bucket.attempts;
        erlangHours += bucket.erlangs;
    }
    EXPECT_EQ(attempts, 8u);
    // Each bucket is one hour long, so its erlangs are also erlang-hours, and 3600 turns the sum
    // back into the 1315 seconds carried. Another bucket length would need another factor.
    EXPECT_DOUBLE_EQ(erlangHours * 3600, 1315);
}

TEST(TrafficReport, AFifteenMinuteCallSpansItsBuckets) {
    // 10:10:00 for 40 min: 5 min, 15, 15 and 5 in the four buckets from 10:00.
    ReportOptions options;
    // Four buckets an hour, so 10:00 is bucket 40 and the one day the call touches has 96.
    options.bucketSeconds = 900;
    const TrafficReport report = reportOf({makeCall("", at(1, 10, 10), 2400)}, options);
    ASSERT_EQ(report.all.buckets.size(), 96u);
    const double expected[] = {300.0 / 900, 1, 1, 300.0 / 900};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(report.all.buckets[40 + i].erlangs, expected[i]) << i;
        EXPECT_EQ(report.all.buckets[40 + i].peakCalls, 1u);
    }
    // The call ends at 10:50, so the bucket from 11:00 stays empty.
    EXPECT_EQ(report.all.buckets[44].erlangs, 0.0);
    // An attempt belongs to the bucket the call starts in; the later ones get only its traffic.
    EXPECT_EQ(report.all.buckets[40].attempts, 1u);
    EXPECT_EQ(report.all.buckets[41].attempts, 0u);
}

TEST(TrafficReport, FromAndToClipTheTraffic) {
    ReportOptions options = byTrunkHourly();
    // Without buckets, only the totals show the effect of the limits.
    options.bucketSeconds = 0;
    options.from = at(1, 11, 0);
    options.to = at(2, 0, 0);
    const TrafficReport report = reportOf(fixtureCalls(), options);
    // Limits that are given are kept as they are and not widened to whole days, so erlangs are
    // divided by 13 hours.
    EXPECT_EQ(report.from, at(1, 11, 0));
    EXPECT_EQ(report.to, at(2, 0, 0));
    ASSERT_EQ(report.groups.size(), 2u);
    // A: call 2 began before 11:00 and is no attempt here, but its last 120 s count.
    const GroupReport& a = report.groups[0];
    EXPECT_EQ(a.total.attempts, 0u);
    EXPECT_DOUBLE_EQ(a.total.erlangs, 120.0 / (13 * 3600));
    // Call 2 is already running when the period opens, so its peak is placed at the opening and
    // not at 10:59.
    EXPECT_EQ(a.total.peakAt, at(1, 11, 0));
    // B: call 4 up to midnight.
    const GroupReport& b = report.groups[1];
    // Call 4 starts inside the period and is a full attempt, though only 120 of its 300 s are
    // carried here.
    EXPECT_EQ(b.total.attempts, 1u);
    EXPECT_DOUBLE_EQ(b.total.erlangs, 120.0 / (13 * 3600));
    // Every call but call 4, since the count goes by the start. Call 2 is among them although its
    // tail adds traffic, and so is call 7, which has no start.
    EXPECT_EQ(report.leftOutCalls, 8u);
}

TEST(TrafficReport, MergedPartsGiveTheSameReport) {
    const std::vector<Call> calls = fixtureCalls();
    const ReportOptions options = byTrunkHourly();
    const TrafficReport whole = reportOf(calls, options);
    // Three threads' worth, calls dealt out in turn.
    std::vector<TrafficAccumulator> parts(3, TrafficAccumulator(options));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Part 0 gets calls 1, 4 and 7, part 1 calls 2, 5 and 8, part 2 calls 3, 6 and 9. Calls 1
        // and 8 overlap but lie in different parts, so the peak of 2 can be found only after
        // merging.
        parts[i % 3].add(calls[i]);
    }
    // Merged out of order and in a chain, so the result must not depend on which part takes in
    // which. Everything ends up in parts[1], and the moved parts are not used again.
    parts[0].merge(std::move(parts[2]));
    parts[1].merge(std::move(parts[0]));
    const TrafficReport merged = makeTrafficReport(std::move(parts[1]));
    ASSERT_EQ(merged.groups.size(), whole.groups.size());
    for (std::size_t g = 0; g < whole.groups.size(); ++g) {
        const GroupReport& x = whole.groups[g];
        const GroupReport& y = merged.groups[g];
        EXPECT_EQ(x.key, y.key);
        EXPECT_EQ(x.total.attempts, y.total.attempts);
        EXPECT_EQ(x.total.medianSeconds, y.total.medianSeconds);
        EXPECT_EQ(x.total.erlangs, y.total.erlangs);
        EXPECT_EQ(x.total.peakCalls, y.total.peakCalls);
        EXPECT_EQ(x.total.peakAt, y.total.peakAt);
        EXPECT_EQ(x.total.histogram, y.total.histogram);
        EXPECT_EQ(x.busyHour, y.busyHour);
        EXPECT_EQ(x.consistentBusyHourErlangs, y.consistentBusyHourErlangs);
        ASSERT_EQ(x.bucketIndices, y.bucketIndices);
        for (std::size_t i = 0; i < x.buckets.size(); ++i) {
            EXPECT_EQ(x.buckets[i].erlangs, y.buckets[i].erlangs);
            EXPECT_EQ(x.buckets[i].peakCalls, y.buckets[i].peakCalls);
        }
    }
    EXPECT_EQ(merged.all.total.peakCalls, 2u);
    EXPECT_EQ(merged.untimedCalls, 1u);

    // All at once, group by group on several threads: the same again.
    std::vector<TrafficAccumulator> again(3, TrafficAccumulator(options));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        again[(i * 7) % 3].add(calls[i]);
    }
    TrafficAccumulator sums(options);
    // Merges into a fresh accumulator with the same options. It is given pointers, so the parts
    // must stay alive during the call.
    sums.mergeAll({&again[0], &again[1], &again[2]});
    const TrafficReport atOnce = makeTrafficReport(std::move(sums));
    ASSERT_EQ(atOnce.groups.size(), whole.groups.size());
    for (std::size_t g = 0; g < whole.groups.size(); ++g) {
        EXPECT_EQ(atOnce.groups[g].total.attempts, whole.groups[g].total.attempts);
        EXPECT_EQ(atOnce.groups[g].total.erlangs, whole.groups[g].total.erlangs);
        EXPECT_EQ(atOnce.groups[g].total.peakAt, whole.groups[g].total.peakAt);
        EXPECT_EQ(atOnce.groups[g].bucketIndices, whole.groups[g].bucketIndices);
    }
    EXPECT_EQ(atOnce.all.total.histogram, whole.all.total.histogram);
    EXPECT_EQ(atOnce.untimedCalls, 1u);
}

TEST(TrafficReport, KeysOfPrefixesEntriesAndFiles) {
    ReportOptions options;
    // The first two calls share the prefix 0123 and are kept apart only by their file. The third
    // number is shorter than four digits and is used whole.
    options.keys = parseReportKeys("called:4,entry,file");
    std::vector<Call> calls(3);
    calls[0].called = "01234567";
    calls[1].called = "01239999";
    calls[1].file = 1;
    calls[2].called = "012";
    calls[2].entry = 13;
    TrafficAccumulator sums(options);
    for (const Call& call : calls) {
        sums.add(call);
    }
    // A call's file number picks its path from this list; the third call leaves it unset and is
    // expected under a.dat.
    const TrafficReport report = makeTrafficReport(std::move(sums), {"a.dat", "b.dat"});
    ASSERT_EQ(report.groups.size(), 3u);
    EXPECT_EQ(report.groups[0].key, (std::vector<std::string>{"012", "13", "a.dat"}))
        << "files are named by their path";
}

TEST(TrafficReport, BadKeysAndLengthsAreNamed) {
    EXPECT_THROW(parseReportKeys("trunk"), ReportKeyError);
    // A cause takes no prefix length, and the lines after it refuse a length that is no number and
    // an empty key between commas.
    EXPECT_THROW(parseReportKeys("cause:3"), ReportKeyError);
    EXPECT_THROW(parseReportKeys("called:x"), ReportKeyError);
    EXPECT_THROW(parseReportKeys("trunk_out,,cause"), ReportKeyError);
    EXPECT_EQ(parseBucketLength("15m"), 900);
    EXPECT_EQ(parseBucketLength("1h"), 3600);
    EXPECT_EQ(parseBucketLength("1d"), 86400);
    EXPECT_EQ(parseBucketLength("7d"), 7 * 86400);
    // 7m and 25h do not go into a day a whole number of times, while 7d above is made of whole
    // days. The others have a zero, a missing or a fractional number, or an unknown unit.
    for (const char* bad : {"7m", "0h", "1w", "h", "1.5h", "25h"}) {
        EXPECT_THROW(parseBucketLength(bad), ReportError) << bad;
    }
}

TEST(TrafficReport, AStrayDateIsAClearErrorNotMillionsOfRows) {
    ReportOptions options;
    // Buckets without calls are listed too, so the row count follows the span of the dates: at 900
    // s a single year already takes 35,040 rows.
    options.bucketSeconds = 900;
    const std::vector<Call> calls = {makeCall("", at(1, 10, 0), 60),
                                     makeCall("", LocalSeconds{0}, 60)};
    EXPECT_THROW(reportOf(calls, options), ReportError);
}

}  // namespace
}  // namespace tallyscope
