// Plausible record files for tests, benchmarks and the bundled samples.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "reader/catalogue.h"

namespace tallyscope::samples {

using Rng = std::mt19937_64;

// Runs after the generic fill of each record of one entry, for values that depend on each other
// or that the field table cannot tell (nibble dates, record kinds). Listed by entry index in
// kPostFills in sample_writer.cpp.
using PostFill = void (*)(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);

// Fills one record of a fixed-size layout: phone numbers in the layout's digit packing, times in
// the year before `today`, IPv4 addresses, trunk numbers, small codes.
void fillRecord(const Layout& layout, std::span<std::uint8_t> record, Rng& rng,
                const DecodeContext& context);

// The bytes of a whole sample file of `records` records for the entry (header included).
// Empty for an entry that reads nothing.
std::vector<std::uint8_t> sampleFile(const CatalogueEntry& entry, std::size_t records,
                                     std::uint64_t seed, const DecodeContext& context = {});

// Writes the bytes to `path`; throws std::runtime_error on failure.
void writeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Digits appended in the packings of the digit formatters; the rest of the field is zero
// (or the packing's end mark).
void packBcdLowFirst(std::string_view digits, std::span<std::uint8_t> field, std::uint8_t fill);
void packBcdHighFirst(std::string_view digits, std::span<std::uint8_t> field,
                      std::uint8_t endNibble);

// A random subscriber number of `length` digits, such as 13812345678.
std::string phoneNumber(Rng& rng, std::size_t length);

}  // namespace tallyscope::samples
