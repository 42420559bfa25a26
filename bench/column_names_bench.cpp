// Column names made unique for JSON Lines, XML and SQLite, on user layouts whose columns all
// have one title (the worst case for the suffixes) and on titles that are all different.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "export/column_names.h"

namespace tallyscope {
namespace {

void oneTitle(benchmark::State& state) {
    const std::vector<std::string> titles(static_cast<std::size_t>(state.range(0)), "reserved");
    for (auto _ : state) {
        benchmark::DoNotOptimize(uniqueColumnNames(titles, {"_file", "_record"}));
    }
}
BENCHMARK(oneTitle)->Arg(1024)->Arg(16384)->Arg(32768)->Unit(benchmark::kMillisecond);

void differentTitles(benchmark::State& state) {
    std::vector<std::string> titles;
    for (int c = 0; c < state.range(0); ++c) {
        titles.push_back("field" + std::to_string(c));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(uniqueColumnNames(titles, {"_file", "_record"}));
    }
}
BENCHMARK(differentTitles)->Arg(32768)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallyscope
