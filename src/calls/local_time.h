// Moments on the exchange's clock: the day numbers of dates and the ISO 8601 text of a moment.
// The calls of a file fall in few years and on few days, so the work for a year and for a day
// is done once and kept, in a cache of the caller's own or of the thread.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "calls/call.h"
#include "formatters/cell_text.h"
#include "formatters/text_append.h"

namespace tallyscope {

constexpr bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline constexpr std::array<unsigned, 12> kMonthDays = {31, 28, 31, 30, 31, 30,
                                                        31, 31, 30, 31, 30, 31};
// Days of a common year before each month.
inline constexpr std::array<unsigned, 12> kDaysBefore = {0,   31,  59,  90,  120, 151,
                                                         181, 212, 243, 273, 304, 334};

// A year's first day, in days after 1970-01-01, and whether it is a leap year.
struct YearDays {
    std::int64_t year = INT64_MIN;
    std::int64_t days = 0;
    bool leap = false;
    void set(std::int64_t year);
};

// daysFromCivil() of a valid date, through the thread's last year.
std::int64_t daysOfDate(std::int64_t year, unsigned month, unsigned day);

// The moment of a date and time of day whose every part is in range, as timeFromParts() gives
// it; false, leaving `out` alone, when a part is not (timeFromParts() then says which).
inline bool validMoment(std::int64_t year, unsigned month, unsigned day, unsigned hour,
                        unsigned minute, unsigned second, YearDays& last, LocalSeconds& out) {
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    if (last.year != year) {
        last.set(year);
    }
    if (day > (month == 2 && last.leap ? 29 : kMonthDays[month - 1])) {
        return false;
    }
    const std::int64_t days =
        last.days + kDaysBefore[month - 1] + (last.leap && month > 2) + day - 1;
    out = days * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// The text "yyyy-mm-ddT" of the day last written.
struct IsoDay {
    std::int64_t days = INT64_MIN;
    char text[32] = {};
    std::size_t length = 0;
    void set(std::int64_t days);
};

// ISO 8601 without a zone: "2025-03-01T10:22:05". writeIsoTime writes it at `p`, which has
// room for kIsoTimeRoom characters, and returns its end.
inline constexpr std::size_t kIsoTimeRoom = 48;

inline char* writeIsoTime(LocalSeconds seconds, char* p, IsoDay& day) {
    std::int64_t days = seconds / 86400;
    std::int64_t time = seconds % 86400;
    if (time < 0) {
        time += 86400;
        --days;
    }
    if (days != day.days) {
        day.set(days);
    }
    std::memcpy(p, day.text, sizeof day.text);
    p += day.length;
    const auto t = static_cast<std::size_t>(time);
    std::memcpy(p, digits2(t / 3600), 2);
    p[2] = ':';
    std::memcpy(p + 3, digits2(t / 60 % 60), 2);
    p[5] = ':';
    std::memcpy(p + 6, digits2(t % 60), 2);
    return p + 8;
}

// The same through the thread's last day.
char* writeIsoTime(LocalSeconds seconds, char* p);
void appendIsoTime(std::string& out, LocalSeconds seconds);
void appendIsoTime(CellText& out, LocalSeconds seconds);

}  // namespace tallyscope
