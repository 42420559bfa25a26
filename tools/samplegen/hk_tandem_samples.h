// Sample values for the HK and tandem records that the generic fill cannot make: nibble dates
// and times, and digit-string dates with their trailing digit and shared nibbles.
#pragma once

#include <cstdint>
#include <span>

#include "samplegen/sample_writer.h"

namespace tallyscope::samples {

// Origination, disconnection (origination plus dwCALLDUR) and the third date-time of one
// 128-byte HK record, all within the 360 days before `context.today`.
void fillHkRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);

// Answer and end times as "yyyymmddhhmmss" digits plus a tenths digit, the duration between them
// in digits, and digit codes for ServiceCat and OpType, in one 278-byte tandem record.
void fillTandemRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context);

// The 5 bytes of an HK date-time for the moment `seconds` after 1970-01-01 00:00:00: a day
// word of the day of the year and 3 bytes of seconds since midnight, in nibble digits.
void putHkDateTime(std::span<std::uint8_t> field, std::int64_t seconds);

}  // namespace tallyscope::samples
