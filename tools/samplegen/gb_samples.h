// Sample block files of GB records: mixed kinds, BCD numbers, dates and trunk numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/catalogue.h"
#include "records/gb/gb_blocks.h"
#include "samplegen/sample_writer.h"

namespace tallyscope::samples {

// One record of `kind` as it stands in its block, numbered `sequence`.
std::vector<std::uint8_t> gbSampleRecord(const GbKind& kind, std::uint32_t sequence, Rng& rng,
                                         const DecodeContext& context);

// A file of 2048-byte blocks holding `records` records of the entry's kinds in random order;
// each block is filled as far as its next record fits. Empty for an entry not of GB blocks.
std::vector<std::uint8_t> gbBlockFile(const CatalogueEntry& entry, std::size_t records, Rng& rng,
                                      const DecodeContext& context);

}  // namespace tallyscope::samples
