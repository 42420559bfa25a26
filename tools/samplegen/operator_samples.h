// Sample values for the TOLVANE billing records that the generic fill cannot make: one call's
// start, end and duration in every time field, and numbers, dates and clock times in the text
// lines. Each runs after the generic fill of one record.
#pragma once

#include <cstdint>
#include <span>

#include "samplegen/sample_writer.h"

namespace tallyscope::samples {

// The 762-byte MID record: call direction beside the call type, answer, end, trunk and audio
// channel times and the talking durations of one call.
void fillMidRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);
// The 64-byte AMA and 44-byte CAMA records: length digits, start time, duration, and (AMA)
// answer and release clock times.
void fillAmaRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);
void fillCamaRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);
// The text lines: subscriber numbers left-aligned, counts zero-padded, dates as yyyymmdd,
// times as hhmmss, fillers blank.
void fillAmaTextRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);
void fillCamaTextRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);

}  // namespace tallyscope::samples
