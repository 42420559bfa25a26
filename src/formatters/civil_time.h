// Proleptic Gregorian calendar arithmetic: no time zone, no leap seconds.
#pragma once

#include <cstdint>
#include <string>

#include "formatters/cell_text.h"

namespace tallyscope {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1 to 12
    unsigned day = 1;    // 1 to 31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days from 1970-01-01 to the given date (negative before it).
std::int64_t daysFromCivil(const CivilDate& date);
CivilDate civilFromDays(std::int64_t days);

// Day of the year, 1 January being day 1.
unsigned dayOfYear(const CivilDate& date);

// Parses "YYYY-MM-DD"; false when the text is not a valid date.
bool parseCivilDate(const std::string& text, CivilDate& date);

// Today's date by the system clock, in local time.
CivilDate todayLocal();

// Writes "yyyy-mm-dd" at `p`, which has room for kDateRoom characters, and returns its end.
// Years beyond 0 to 9999 are written as they are.
inline constexpr std::size_t kDateRoom = 26;  // a 20-character year and "-mm-dd"
char* writeDate(char* p, const CivilDate& date);
// Appends "yyyy-mm-dd".
void appendDate(CellText& out, const CivilDate& date);
// Appends "yyyy-mm-dd hh:mm:ss" for the moment `seconds` after 1970-01-01 00:00:00.
void appendDateTime(CellText& out, std::int64_t seconds);

}  // namespace tallyscope
