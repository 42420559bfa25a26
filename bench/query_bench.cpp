// The query engine on a large entry-0 file held in the page cache: filter, value counts and
// sort of one column on all cores. The file has TALLYSCOPE_BENCH_RECORDS records (default
// 10 000 000, 5.6 GB) and is written once, under $TMPDIR, for the whole run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "query/condition.h"
#include "query/filter.h"
#include "query/sort.h"
#include "query/value_counts.h"
#include "reader/catalogue.h"
#include "reader/record_file.h"
#include "samplegen/sample_writer.h"

namespace tallyscope {
namespace {

std::uint64_t benchRecords() {
    const char* text = std::getenv("TALLYSCOPE_BENCH_RECORDS");
    return text ? std::strtoull(text, nullptr, 10) : 10'000'000;
}

// Kilobytes of resident memory: now ("VmRSS:") or at the peak ("VmHWM:").
long residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return 0;
}

// Starts a new peak of resident memory at the present use.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The big file, written from a block of sample records repeated, read once into the cache.
class BigFile {
  public:
    BigFile() : entry_(*findCatalogueEntry("0")) {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp ? tmp : "/tmp") + "/tallyscope-query-bench-" +
                std::to_string(::getpid()) + ".bill";
        constexpr std::size_t kBlock = 100'000;
        const std::uint64_t records = benchRecords();
        const auto sample = samples::sampleFile(entry_, kBlock, 7);
        {
            std::ofstream out(path_, std::ios::binary);
            out.write(reinterpret_cast<const char*>(sample.data()), entry_.headerSize);
            const auto* body = reinterpret_cast<const char*>(sample.data() + entry_.headerSize);
            for (std::uint64_t done = 0; done < records; done += kBlock) {
                const std::uint64_t count = std::min<std::uint64_t>(kBlock, records - done);
                out.write(body, static_cast<std::streamsize>(count * entry_.recordSize));
            }
        }
        index_ = std::make_unique<RecordIndex>(entry_);
        index_->addFile(path_);
        // Read once, so that every benchmark finds the file in the page cache.
        countValues(*index_, context_, 0, RowSelection::all(index_->rowCount()), 1);
    }
    ~BigFile() { std::filesystem::remove(path_); }

    const RecordIndex& index() const { return *index_; }
    const DecodeContext& context() const { return context_; }
    std::size_t column(const char* title) const { return *findColumn(entry_, title); }

  private:
    const CatalogueEntry& entry_;
    std::string path_;
    DecodeContext context_;
    std::unique_ptr<RecordIndex> index_;
};

const BigFile& bigFile() {
    static const BigFile file;
    return file;
}

void reportRows(benchmark::State& state, std::uint64_t rows) {
    state.counters["records"] = static_cast<double>(bigFile().index().rowCount());
    state.counters["rows_out"] = static_cast<double>(rows);
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * bigFile().index().rowCount()));
}

void filterColumn(benchmark::State& state, const char* condition) {
    const BigFile& file = bigFile();
    const Condition parsed = parseCondition(file.index().entry(), condition);
    std::uint64_t rows = 0;
    for (auto _ : state) {
        const RowList found = filterRows(file.index(), file.context(), std::span(&parsed, 1),
                                         RowSelection::all(file.index().rowCount()));
        rows = found.size();
    }
    reportRows(state, rows);
}
BENCHMARK_CAPTURE(filterColumn, decimal_equals, "wSSID<1000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(filterColumn, text_contains, "sdnOpNo*=55")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void valueCounts(benchmark::State& state, const char* title) {
    const BigFile& file = bigFile();
    const std::size_t column = file.column(title);
    std::uint64_t distinct = 0;
    for (auto _ : state) {
        distinct = countValues(file.index(), file.context(), column,
                               RowSelection::all(file.index().rowCount()), 20)
                       .distinct;
    }
    reportRows(state, distinct);
}
BENCHMARK_CAPTURE(valueCounts, bServiceCat, "bServiceCat")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(valueCounts, wSSID, "wSSID")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The peak memory counted is the sort's own use and the sorted list it makes, besides the
// buffers of the worker threads.
void sortByKeys(benchmark::State& state, const std::vector<SortKey>& keys) {
    const BigFile& file = bigFile();
    const std::uint64_t count = file.index().rowCount();
    long growthKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const long before = residentKb("VmRSS:");
        state.ResumeTiming();
        const RowList rows =
            sortedRows(file.index(), file.context(), keys, RowSelection::all(count));
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        growthKb = std::max(growthKb, residentKb("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.counters["peak_bytes_per_record"] =
        static_cast<double>(growthKb) * 1024.0 / static_cast<double>(count);
    reportRows(state, count);
}

void sortColumn(benchmark::State& state, const char* title) {
    sortByKeys(state, {SortKey{bigFile().column(title), false}});
}

// The viewer's two-key sort: by answer time, then by fee, highest first.
void sortTimeThenFee(benchmark::State& state) {
    const BigFile& file = bigFile();
    sortByKeys(state,
               {SortKey{file.column("tAnswerTime"), false}, SortKey{file.column("dwFee"), true}});
}
BENCHMARK(sortTimeThenFee)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(sortColumn, decimal_dwFee, "dwFee")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(sortColumn, text_sdnOpNo, "sdnOpNo")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(sortColumn, time_tAnswerTime, "tAnswerTime")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tallyscope
