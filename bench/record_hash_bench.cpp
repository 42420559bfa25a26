// The hashes that could tell an SQLite append which records are stored already, on records of
// the sizes the catalogue holds, beside the cost of the insert each hash goes with.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

std::uint64_t fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 0x100000001b3ULL;
    }
    return hash;
}

template <typename Hash>
void hashRecords(benchmark::State& state, Hash hash) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> bytes = randomBytes(size * 64);
    std::size_t record = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash(bytes.data() + (record++ % 64) * size, size));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void fnv1aRecords(benchmark::State& state) {
    hashRecords(state, fnv1a);
}
void xxh3Records(benchmark::State& state) {
    hashRecords(state,
                [](const std::uint8_t* data, std::size_t size) { return XXH3_64bits(data, size); });
}
void libstdcxxRecords(benchmark::State& state) {
    hashRecords(state, [](const std::uint8_t* data, std::size_t size) {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(data), size));
    });
}

// Record sizes: a short AMA record, entries 15 and 1, and a long softswitch record.
#define RECORD_SIZES Arg(64)->Arg(286)->Arg(559)->Arg(2048)
BENCHMARK(fnv1aRecords)->RECORD_SIZES;
BENCHMARK(xxh3Records)->RECORD_SIZES;
BENCHMARK(libstdcxxRecords)->RECORD_SIZES;

}  // namespace
