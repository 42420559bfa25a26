// The cost of one keyed pseudonym of a subscriber number: HMAC-SHA-256 one by one and in the
// masker's batches, FF1 one by one and in its batches of lanes. Numbers of 11 digits, all
// different, as bench/mask.py's sample records hold.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/ff1.h"
#include "privacy/hmac_sha256.h"

namespace tallyscope {
namespace {

constexpr std::size_t kBatch = 48;  // 16 rows of three numbers, as the masker reads ahead

// The fixed seed gives the same numbers on each call, so the HMAC and FF1 benchmarks work on the
// same input and runs can be compared. Each number is a "1" followed by ten random digits.
std::vector<std::string> numbers(std::size_t count) {
    std::mt19937 random(11);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string number = "1";
        for (int d = 0; d < 10; ++d) {
            number += static_cast<char>('0' + random() % 10);
        }
        out.push_back(number);
    }
    return out;
}

const std::vector<std::uint8_t> kKey(32, 0x5a);

void hmacOneByOne(benchmark::State& state) {
    const HmacSha256 hmac(kKey);
    const std::vector<std::string> texts = numbers(kBatch);
    std::size_t i = 0;
    for (auto _ : state) {
        // One digest an iteration, going round the 48 texts; handing the result to DoNotOptimize
        // keeps the compiler from dropping the call.
        benchmark::DoNotOptimize(hmac.digest(texts[i++ % kBatch]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(hmacOneByOne);

void hmacBatches(benchmark::State& state) {
    const HmacSha256 hmac(kKey);
    const std::vector<std::string> texts = numbers(kBatch);
    // The views point into the strings of texts, which must stay alive and unchanged while they
    // are used.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    // digestAll gets a bare pointer with no length, so the room for all 48 digests has to exist
    // beforehand.
    std::vector<HmacSha256::Digest> digests(kBatch);
    for (auto _ : state) {
        hmac.digestAll(views, digests.data());
        benchmark::DoNotOptimize(digests.data());
    }
    // An iteration here hashes 48 numbers, so it counts as 48 items; that makes the items per
    // second comparable with hmacOneByOne.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(hmacBatches);

// Turns the digit characters into their values, which FF1 works on: "130" becomes 1, 3, 0.
std::vector<std::vector<std::uint8_t>> numerals(std::size_t count) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const std::string& number : numbers(count)) {
        std::vector<std::uint8_t> digits;
        for (char c : number) {
            digits.push_back(static_cast<std::uint8_t>(c - '0'));
        }
        out.push_back(digits);
    }
    return out;
}

void ff1OneByOne(benchmark::State& state) {
    Ff1 ff1(kKey, {});
    std::vector<std::vector<std::uint8_t>> strings = numerals(kBatch);
    std::size_t i = 0;
    for (auto _ : state) {
        // The encryption overwrites the string, so the next time round its input is the previous
        // output. FF1 keeps length and alphabet, so the work stays that of 11 digits.
        ff1.encrypt(strings[i++ % kBatch]);
        benchmark::DoNotOptimize(strings.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(ff1OneByOne);

void ff1Batches(benchmark::State& state) {
    Ff1 ff1(kKey, {});
    std::vector<std::vector<std::uint8_t>> strings = numerals(kBatch);
    // These spans are writable windows on the vectors in strings, so encryptAll changes those in
    // place; resizing a vector would leave its span dangling.
    std::vector<std::span<std::uint8_t>> spans(strings.begin(), strings.end());
    for (auto _ : state) {
        ff1.encryptAll(spans);
        benchmark::DoNotOptimize(strings.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(ff1Batches);

}  // namespace
}  // namespace tallyscope
