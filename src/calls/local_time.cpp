/*
 * Turns dates into day numbers and moments into ISO text, keeping the last year and the last day
 * in thread-local caches. A moment on a new day goes from IsoDay::set() through dateOf(), which
 * asks civilFromDays() only when the day lies outside the cached year. Threads share none of this,
 * so no locking is needed.
 */
#include "calls/local_time.h"


#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

// Month and day by day of the year (0 for 1 January), in a common and in a leap year.
struct MonthDay {
    std::uint8_t month, day;
};
// A common year fills 365 entries and leaves the last one zero; dateOf() does not reach it, as it
// takes days below 365 there.
constexpr std::array<MonthDay, 366> monthDays(bool leap) {
    std::array<MonthDay, 366> table{};
    std::size_t at = 0;
    for (unsigned month = 1; month <= 12; ++month) {
        const unsigned days = month == 2 && leap ? 29 : kMonthDays[month - 1];
        for (unsigned day = 1; day <= days && at < table.size(); ++day) {
            table[at++] = {static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
        }
    }
    return table;
}
constexpr std::array<MonthDay, 366> kCommonYear = monthDays(false);
constexpr std::array<MonthDay, 366> kLeapYear = monthDays(true);

// civilFromDays(), through the year last met where the day falls in it.
CivilDate dateOf(std::int64_t days) {
    thread_local YearDays year;
    const std::int64_t inYear = days - year.days;
    // INT64_MIN marks a cache not filled yet. Its `days` of 0 would otherwise pass for the first
    // day of a year and match the days of 1970.
    if (year.year == INT64_MIN || inYear < 0 || inYear >= 365 + year.leap) {
        const CivilDate date = civilFromDays(days);
        year.set(date.year);
        return date;
    }
    const MonthDay md = (year.leap ? kLeapYear : kCommonYear)[static_cast<std::size_t>(inYear)];
    return {year.year, md.month, md.day};
}

}  // namespace

void YearDays::set(std::int64_t y) {
    year = y;
    days = daysFromCivil({y, 1, 1});
    leap = isLeapYear(y);
}

std::int64_t daysOfDate(std::int64_t year, unsigned month, unsigned day) {
    thread_local YearDays last;
    if (last.year != year) {
        last.set(year);
    }
    // kDaysBefore counts a common year, so a leap year adds one from March on: 1 March 2024 is 59
    // + 1 + 1 - 1 = 60 days after 1 January.
    return last.days + kDaysBefore[month - 1] + (last.leap && month > 2) + day - 1;
}

void IsoDay::set(std::int64_t d) {
    days = d;
    const CivilDate date = dateOf(d);
    char* end = writeDate(text, date);
    *end++ = 'T';
    length = static_cast<std::size_t>(end - text);
}

char* writeIsoTime(LocalSeconds seconds, char* p) {
    thread_local IsoDay day;  // calls of one file mostly share a day
    return writeIsoTime(seconds, p, day);
}

void appendIsoTime(CellText& out, LocalSeconds seconds) {
    // The room asked for exceeds the text's length because writeIsoTime() copies the day's whole
    // 32-byte buffer before it writes the time.
    out.setEnd(writeIsoTime(seconds, out.tail(kIsoTimeRoom)));
}

void appendIsoTime(std::string& out, LocalSeconds seconds) {
    CellText text;
    appendIsoTime(text, seconds);
    out.append(text.view());
}

}  // namespace tallyscope
