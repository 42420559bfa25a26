// Cell texts read as call values: a time from a whole date-time or from its parts, a duration, a
// number. Each says what is wrong with a text it cannot read, so the call can name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calls/call.h"
#include "calls/local_time.h"
#include "formatters/civil_time.h"

namespace tallyscope {

// A time as its parts were read; a part not read yet is unset.
struct TimeParts {
    std::optional<std::int64_t> year;
    std::optional<unsigned> month, day, hour, minute, second;
    bool yearWritten = false;  // the year came from the record, not from the reference date
};

// What reading one text gave.
enum class ValueState : std::uint8_t {
    Unset,  // empty, all zero or all filler (F): no value, and nothing wrong
    Read,
    Wrong  // the text holds something no value reads from; `why` says what
};

// Reads `text` as the part `part` of a time into `parts`. Whole and Date take the date-time
// texts the decodings give ("2023-06-01 12:30:45.500", "6-1 12:30:45", "230601123045",
// "20230601123045", "202306011230455"), Time takes "12:30:45" or "123045", the single parts a
// number.
ValueState readTimePart(std::string_view text, RolePart part, TimeParts& parts, std::string& why);

// The moment the parts give, when they give one; a time without a year takes the latest year
// that puts it at or before `today`. Sets `why` for a part out of range ("month 13").
std::optional<LocalSeconds> timeFromParts(const TimeParts& parts, const CivilDate& today,
                                          std::string& why);

// A count, as a decimal or packed-digit text ("125", "-2", "00000125"), or the "2minutes
// 30seconds" of AMA durations, in seconds.
ValueState readCount(std::string_view text, double& value, std::string& why);

}  // namespace tallyscope
