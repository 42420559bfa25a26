// The traffic report's sums without the reading: calls made in a loop (one Call reused, as the
// call reader does) through TrafficAccumulator by trunk_out every hour, on one thread and on all
// cores with the partial sums merged, and through the shards `report` uses, and the report made
// from them. TALLYSCOPE_BENCH_CALLS
// calls a run (default 10 000 000). The counters give calls/s and the sweep's bytes a call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "analysis/sharded_sums.h"
#include "analysis/traffic_accumulator.h"

namespace tallyscope {
namespace {

std::uint64_t benchCalls() {
    const char* text = std::getenv("TALLYSCOPE_BENCH_CALLS");
    return text ? std::strtoull(text, nullptr, 10) : 10'000'000;
}

// A day of traffic on 64 trunks: starts spread over the day in record order, durations of 0
// to 10 minutes with a fifth failed, causes from a few values.
void makeCall(std::uint64_t i, std::uint64_t count, Call& call) {
    static const char* const kCauses[] = {"16", "17", "18", "19", "21", "31", "34", "41"};
    std::uint64_t mixed = i * 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
    call.start = 1'740'787'200 + static_cast<LocalSeconds>(i * 86'400 / count);
    const bool answered = mixed % 5 != 0;
    call.duration = answered ? static_cast<double>((mixed >> 8) % 600 + 1) : 0.0;
    call.answered = answered;
    call.trunkOut.assign("TG");
    call.trunkOut.append(std::to_string((mixed >> 20) % 64));
    call.cause.assign(kCauses[(mixed >> 40) % 8]);
    call.fee = static_cast<double>((mixed >> 12) % 100) / 10;
}

ReportOptions benchOptions() {
    ReportOptions options;
    options.keys = parseReportKeys("trunk_out");
    options.bucketSeconds = 3600;
    options.gos = 0.01;
    return options;
}

// The sweep's events as the reading leaves them, the most they take.
std::size_t sweepBytes(const TrafficAccumulator& sums) {
    std::size_t bytes = 0;
    for (const auto& [key, group] : sums.groups()) {
        for (const CallIntervals& run : group.intervals) {
            bytes += run.bytes();
        }
    }
    return bytes;
}

void BM_ReportSums(benchmark::State& state) {
    const unsigned threads =
        state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    const std::uint64_t count = benchCalls();
    const ReportOptions options = benchOptions();
    double bytesPerCall = 0;
    double bytesPerCallAfter = 0;
    for (auto _ : state) {
        std::vector<TrafficAccumulator> parts(threads, TrafficAccumulator(options));
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                Call call;
                // Slices of 64 Ki calls dealt in turn, as the reader deals a file's ranges.
                for (std::uint64_t begin = t * 65'536ull; begin < count;
                     begin += threads * 65'536ull) {
                    const std::uint64_t end = std::min<std::uint64_t>(count, begin + 65'536);
                    for (std::uint64_t i = begin; i < end; ++i) {
                        makeCall(i, count, call);
                        parts[t].add(call);
                    }
                }
            });
        }
        pool.clear();
        std::size_t bytes = 0;
        for (const TrafficAccumulator& part : parts) {
            bytes += sweepBytes(part);
        }
        bytesPerCall = static_cast<double>(bytes) / static_cast<double>(count);
        for (unsigned t = 1; t < threads; ++t) {
            parts[0].merge(std::move(parts[t]));
        }
        std::size_t compacted = 0;
        for (auto& [key, group] : parts[0].groups()) {
            for (CallIntervals& run : group.intervals) {
                run.sort();
                compacted += run.bytes();
            }
        }
        bytesPerCallAfter = static_cast<double>(compacted) / static_cast<double>(count);
        TrafficReport report = makeTrafficReport(std::move(parts[0]));
        benchmark::DoNotOptimize(report.all.total.peakCalls);
    }
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["sweep B/call reading"] = bytesPerCall;
    state.counters["sweep B/call"] = bytesPerCallAfter;
    state.counters["threads"] = threads;
}
BENCHMARK(BM_ReportSums)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The same calls through the shards the report reads files with: each thread hands its calls
// to their group's shard in batches, and the shards' sums merge without overlapping.
void BM_ShardedReportSums(benchmark::State& state) {
    const unsigned threads =
        state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    const std::uint64_t count = benchCalls();
    const ReportOptions options = benchOptions();
    for (auto _ : state) {
        ShardedSums sharded(options, ShardShape::forThreads(threads));
        std::vector<ShardedSums::Feeder*> feeders;
        for (unsigned t = 0; t < threads; ++t) {
            feeders.push_back(&sharded.addFeeder());
        }
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                Call call;
                for (std::uint64_t begin = t * 65'536ull; begin < count;
                     begin += threads * 65'536ull) {
                    const std::uint64_t end = std::min<std::uint64_t>(count, begin + 65'536);
                    for (std::uint64_t i = begin; i < end; ++i) {
                        makeCall(i, count, call);
                        feeders[t]->add(call);
                    }
                }
            });
        }
        pool.clear();
        TrafficAccumulator sums(options);
        sharded.mergeInto(sums);
        TrafficReport report = makeTrafficReport(std::move(sums));
        benchmark::DoNotOptimize(report.all.total.peakCalls);
    }
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_ShardedReportSums)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Making the calls alone, to take out of the figures above.
void BM_MakeCalls(benchmark::State& state) {
    const std::uint64_t count = benchCalls();
    for (auto _ : state) {
        Call call;
        std::uint64_t sum = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            makeCall(i, count, call);
            sum += call.trunkOut.size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace tallyscope
