// Times and durations as other systems write them in their tables of calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calls/call.h"

namespace tallyscope {

// A strftime-style format (%Y %y %m %d %H %M %S %F %T %%, anything else literal), or, when
// empty, the common forms: ISO 8601 (2025-03-01T10:22:05, fractions of a second ignored), the
// same with a space, and 20250301102205.
class TimeFormat {
  public:
    TimeFormat() = default;
    // Throws std::invalid_argument for an unknown directive, or a format without a year, month,
    // day, hour and minute.
    explicit TimeFormat(std::string format);

    std::optional<LocalSeconds> parse(std::string_view text) const;
    // What the texts should look like, for messages: the format, or the common forms.
    std::string describe() const;

  private:
    std::string format_;
    bool packed_ = false;  // two directives side by side, as in %Y%m%d%H%M%S
};

enum class DurationUnit { Seconds, Milliseconds, Minutes };
// "s", "ms" or "min".
std::optional<DurationUnit> parseDurationUnit(std::string_view name);

// Seconds of a duration written as a number in `unit` (fractions allowed), or as H:MM:SS or
// M:SS whatever the unit.
std::optional<double> parseDuration(std::string_view text, DurationUnit unit);

// A plain decimal number such as a fee ("1.20", "-3", "4e2").
std::optional<double> parseDecimal(std::string_view text);

// The text without blanks (spaces, tabs, CR) at either end.
std::string_view trimBlanks(std::string_view text);

}  // namespace tallyscope
