/*
 * Turns nibble digits into a day number and seconds, and these into date and time text, with the
 * year worked out from today's date.
 */
#include "formatters/hk_dates.h"

#include "formatters/text_append.h"

namespace tallyscope {

unsigned hkDayNumber(std::uint16_t dayWord) {
    // 0x0563 gives 3 * 100 + 6 * 10 + 5 = 365.
    return (dayWord & 0xFu) * 100 + (dayWord >> 4 & 0xFu) * 10 + (dayWord >> 8 & 0xFu);
}

unsigned hkDaySeconds(Bytes seconds) {
    auto byte = [&](std::size_t i) -> unsigned { return i < seconds.size() ? seconds[i] : 0u; };
    // Bytes 54 92 06 give 45296, which prints as 12:34:56.
    return (byte(0) & 0xF) * 10000 + (byte(0) >> 4) * 1000 + (byte(1) & 0xF) * 100 +
           (byte(1) >> 4) * 10 + (byte(2) & 0xF);
}

void FormatYearDay(std::uint16_t dayWord, const CivilDate& today, CellText& out) {
    const unsigned day = hkDayNumber(dayWord);
    if (day == 0) {
        return;
    }
    // A day number up to one day after today is this year's; a later one is last year's.
    const std::int64_t year = dayOfYear(today) + 1 >= day ? today.year : today.year - 1;
    // Day 1 is January 1 itself, hence the 1 taken off.
    appendDate(out, civilFromDays(daysFromCivil({year, 1, 1}) + day - 1));
}

void FormatDaySeconds(std::uint16_t dayWord, Bytes seconds, CellText& out) {
    const unsigned t = hkDaySeconds(seconds);
    // Midnight of a day other than 0 still prints 00:00:00.
    if (t == 0 && hkDayNumber(dayWord) == 0) {
        return;
    }
    appendPadded(out, t / 3600, 2);
    out.push_back(':');
    appendPadded(out, t % 3600 / 60, 2);
    out.push_back(':');
    appendPadded(out, t % 60, 2);
}

}  // namespace tallyscope
