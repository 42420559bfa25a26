// The HK record's dates: a day of the year and a time of day in nibble digits, with no year.
#pragma once

#include <cstdint>

#include "formatters/byte_order.h"
#include "formatters/cell_text.h"
#include "formatters/civil_time.h"

namespace tallyscope {

// The day number of a day word (read little-endian): hundreds in bits 0-3, tens in bits 4-7,
// units in bits 8-11. Nibbles above 9 count with their values, so it runs from 0 to 1665.
unsigned hkDayNumber(std::uint16_t dayWord);

// The seconds since midnight of three seconds bytes, five nibble digits low nibble first:
// lo(b0) hi(b0) lo(b1) hi(b1) lo(b2). Missing bytes count as zero.
unsigned hkDaySeconds(Bytes seconds);

// "yyyy-mm-dd" of the day number, or nothing for day 0. The year is today's, unless the day
// number lies more than one day after today, which makes it last year's; a day number past the
// year's end runs on into the next year.
void FormatYearDay(std::uint16_t dayWord, const CivilDate& today, CellText& out);

// "hh:mm:ss" of the seconds, hours not wrapped at 24 (up to 46); nothing when both the day
// number and the seconds are 0.
void FormatDaySeconds(std::uint16_t dayWord, Bytes seconds, CellText& out);

}  // namespace tallyscope
