// Calls fed through shards on several threads give the report of the same calls added one by one.
#include "analysis/sharded_sums.h"

#include <gtest/gtest.h>

#include <thread>

#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

// Calls over two days: many groups, a long key, short, long and no causes, calls without a
// start, without a fee, unanswered, and long calls across buckets. Fees and durations are
// multiples of 1/4, so that sums come out exact in any order.
std::vector<Call> mixedCalls(std::size_t count, std::size_t groups) {
    // Local midnight of 1 March 2025 in seconds. Starts are drawn from 0 to 172,799 seconds after
    // it, which keeps them within two days.
    const LocalSeconds day = daysFromCivil({2025, 3, 1}) * 86'400;
    std::vector<Call> calls(count);
    // A fixed seed gives the same calls on each run, so a failure can be repeated.
    std::uint64_t random = 12345;
    // A linear congruential generator that wraps at 64 bits. The shift drops the low bits, which
    // repeat with short periods, and leaves 31 bits, so the bound must be above zero and well
    // below 2^31. Adding or removing a draw changes all the calls that follow.
    const auto next = [&random](std::uint64_t below) {
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        return (random >> 33) % below;
    };
    for (Call& call : calls) {
        const std::uint64_t group = next(groups);
        // The long key turns up only with more than seven groups; with one group every call gets
        // T0.
        call.trunkOut = group == 7 ? std::string(40, 'L') : "T" + std::to_string(group);
        if (next(50) > 0) {
            call.start = day + static_cast<LocalSeconds>(next(2 * 86'400));
        }
        // A quarter of the calls last 0 seconds, the others up to 4999.75. Such a call can touch
        // seven buckets of 900 seconds.
        call.duration = next(4) == 0 ? 0.0 : static_cast<double>(next(20'000)) / 4;
        if (next(10) == 0) {
            call.answered = false;
        }
        const std::uint64_t cause = next(20);
        // Of the 20 values, 16 give a short number, three the long text and one an empty cause.
        call.cause = cause < 16 ? std::to_string(cause) : cause < 19 ? "a cause of many bytes" : "";
        if (next(3) > 0) {
            call.fee = static_cast<double>(next(400)) / 4;
        }
    }
    return calls;
}

// The reference: one accumulator on one thread, with no shards in between.
TrafficReport directly(const std::vector<Call>& calls, const ReportOptions& options) {
    TrafficAccumulator sums(options);
    for (const Call& call : calls) {
        sums.add(call);
    }
    return makeTrafficReport(std::move(sums));
}

TrafficReport sharded(const std::vector<Call>& calls, const ReportOptions& options,
                      std::size_t shards, std::size_t threads, std::size_t mostQueued) {
    ShardedSums sums(options, ShardShape{shards, 1024, mostQueued});
    // The pointers are kept while further feeders are added, so addFeeder must leave the earlier
    // feeders where they are.
    std::vector<ShardedSums::Feeder*> feeders;
    for (std::size_t t = 0; t < threads; ++t) {
        feeders.push_back(&sums.addFeeder());
    }
    {
        // The jthreads join when this block ends. Without the block, mergeInto could run while
        // workers are still adding.
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < threads; ++t) {
            // t is captured by value because the loop goes on changing it; what is captured by
            // reference outlives the pool.
            pool.emplace_back([&, t] {
                // Each thread takes every threads-th call through its own feeder: with three
                // threads, thread 1 adds calls 1, 4, 7 and so on. No call is added twice or
                // skipped.
                for (std::size_t i = t; i < calls.size(); i += threads) {
                    feeders[t]->add(calls[i]);
                }
            });
        }
    }
    TrafficAccumulator merged(options);
    sums.mergeInto(merged);
    return makeTrafficReport(std::move(merged));
}

// Doubles are compared exactly, which the quarter steps of fees and durations allow: their sums do
// not depend on the order of adding.
void expectSameFigures(const TrafficFigures& x, const TrafficFigures& y, const std::string& where) {
    EXPECT_EQ(x.attempts, y.attempts) << where;
    EXPECT_EQ(x.answered, y.answered) << where;
    EXPECT_EQ(x.answeredMinutes, y.answeredMinutes) << where;
    EXPECT_EQ(x.medianSeconds, y.medianSeconds) << where;
    EXPECT_EQ(x.p95Seconds, y.p95Seconds) << where;
    EXPECT_EQ(x.feeTotal, y.feeTotal) << where;
    EXPECT_EQ(x.erlangs, y.erlangs) << where;
    EXPECT_EQ(x.peakCalls, y.peakCalls) << where;
    EXPECT_EQ(x.peakAt, y.peakAt) << where;
    EXPECT_EQ(x.histogram, y.histogram) << where;
    // A failed ASSERT leaves only this helper; the caller goes on with its next comparison.
    ASSERT_EQ(x.topCauses.size(), y.topCauses.size()) << where;
    for (std::size_t i = 0; i < x.topCauses.size(); ++i) {
        EXPECT_EQ(x.topCauses[i].cause, y.topCauses[i].cause) << where;
        EXPECT_EQ(x.topCauses[i].count, y.topCauses[i].count) << where;
    }
}

void expectSameReport(const TrafficReport& x, const TrafficReport& y) {
    EXPECT_EQ(x.from, y.from);
    EXPECT_EQ(x.to, y.to);
    EXPECT_EQ(x.untimedCalls, y.untimedCalls);
    EXPECT_EQ(x.leftOutCalls, y.leftOutCalls);
    expectSameFigures(x.all.total, y.all.total, "all");
    ASSERT_EQ(x.groups.size(), y.groups.size());
    for (std::size_t g = 0; g < x.groups.size(); ++g) {
        const GroupReport& a = x.groups[g];
        const GroupReport& b = y.groups[g];
        ASSERT_EQ(a.key, b.key);
        // A report without keys has an empty key vector, so key[0] may be read only after this
        // check.
        const std::string where = a.key.empty() ? "" : a.key[0];
        expectSameFigures(a.total, b.total, where);
        EXPECT_EQ(a.busyHour, b.busyHour) << where;
        EXPECT_EQ(a.consistentBusyHourErlangs, b.consistentBusyHourErlangs) << where;
        // The bucket figures are compared by position, so they belong together only if both sides
        // list the same bucket indices.
        ASSERT_EQ(a.bucketIndices, b.bucketIndices) << where;
        for (std::size_t i = 0; i < a.buckets.size(); ++i) {
            expectSameFigures(a.buckets[i], b.buckets[i], where + " bucket " + std::to_string(i));
        }
    }
}

TEST(ShardedSums, GiveTheReportOfTheCallsAddedOneByOne) {
    // Many groups over few shards and threads; one group only, which the shards cannot split,
    // with no queue or a short one, so that a busy shard turns batches away; a period that
    // leaves calls out; no buckets.
    struct Case {
        std::size_t groups, shards, threads, mostQueued;
        std::int64_t bucketSeconds;
        bool limited;
    };
    const Case cases[] = {
        {200, 3, 4, 16, 900, false}, {1, 4, 4, 0, 3600, false}, {1, 2, 6, 2, 3600, false},
        {30, 1, 1, 16, 3600, true},  {30, 5, 3, 16, 0, true},   {30, 2, 6, 16, 86'400, false},
    };
    // Serves the 200-group case; the other cases draw 30,000 calls from their own number of
    // groups.
    const std::vector<Call> calls = mixedCalls(60'000, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.groups) + " groups, " + std::to_string(c.shards) +
                     " shards, " + std::to_string(c.threads) + " threads");
        ReportOptions options;
        options.keys = parseReportKeys("trunk_out");
        options.bucketSeconds = c.bucketSeconds;
        options.gos = 0.01;
        if (c.limited) {
            const LocalSeconds day = daysFromCivil({2025, 3, 1}) * 86'400;
            // From 03:00 on the first day to 06:00 on the second, so calls fall before, after and
            // across both edges.
            options.from = day + 3 * 3600;
            options.to = day + 30 * 3600;
        }
        std::vector<Call> some = c.groups == 200 ? calls : mixedCalls(30'000, c.groups);
        expectSameReport(directly(some, options),
                         sharded(some, options, c.shards, c.threads, c.mostQueued));
    }
}

}  // namespace
}  // namespace tallyscope
