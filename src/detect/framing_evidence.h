// The framing's part of a file's evidence for a catalogue entry: its length against the
// records or blocks it would hold, line ends and block ends, then the sampled records' fields.
#pragma once

#include <optional>

#include "detect/evidence.h"
#include "detect/sample_reader.h"
#include "reader/catalogue.h"

namespace tallyscope {

// Evidence for one entry under one byte order; nullopt when the file holds no record for it.
std::optional<Evidence> evaluate(const CatalogueEntry& entry, SampleReader& reader,
                                 const DecodeContext& context);

}  // namespace tallyscope
