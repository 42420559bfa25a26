/*
 * Converts between calendar dates and day counts from 1970-01-01, and writes dates as text. The
 * two conversions are inverses, which parseCivilDate uses to reject impossible dates. For a date
 * with time, appendDateTime runs writeDateTime, which splits off the day and calls setDayText only
 * when the day differs from the one its thread last used.
 */
#include "formatters/civil_time.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

#include "formatters/cell_text.h"
#include "formatters/field_writers.h"
#include "formatters/text_append.h"

namespace tallyscope {

// Howard Hinnant's days_from_civil and civil_from_days.
std::int64_t daysFromCivil(const CivilDate& date) {
    // Years are counted from March, so a leap day is the last day of its year and January and
    // February belong to the year before.
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Division truncates toward zero; taking off 399 first makes it round down, so year -1 falls
    // in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (date.month + 9) % 12;
    // (153 * mp + 2) / 5 is the number of days before month mp, March being 0: 31 for April, 61
    // for May.
    const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters only on an era's final
    // day: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverse of the month formula in daysFromCivil: day 30 gives 152 / 153 = 0, still March, and
    // day 31 gives 157 / 153 = 1, April.
    const std::int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

unsigned dayOfYear(const CivilDate& date) {
    return static_cast<unsigned>(daysFromCivil(date) - daysFromCivil({date.year, 1, 1}) + 1);
}

// `date` is assigned only on success, so a caller's value survives a failed parse.
bool parseCivilDate(const std::string& text, CivilDate& date) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    auto number = [&](std::size_t from, std::size_t length, std::int64_t& value) {
        const char* first = text.data() + from;
        auto result = std::from_chars(first, first + length, value);
        // The whole group must be consumed, or "1x" would pass as 1.
        return result.ec == std::errc{} && result.ptr == first + length;
    };
    std::int64_t year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) {
        return false;
    }
    // Checked while still signed, since from_chars accepts "-1" and the casts below would wrap it
    // to a huge month.
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    CivilDate parsed{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
    // daysFromCivil counts past a month's end into the next month, so 31 April comes back as 1 May
    // and differs.
    if (civilFromDays(daysFromCivil(parsed)) != parsed) {
        return false;  // 31 April and the like
    }
    date = parsed;
    return true;
}

CivilDate todayLocal() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
            static_cast<unsigned>(local.tm_mday)};
}

char* writeDate(char* p, const CivilDate& date) {
    if (date.year >= 0 && date.year <= 9999) {
        const auto year = static_cast<unsigned>(date.year);
        std::memcpy(p, digits2(year / 100), 2);
        std::memcpy(p + 2, digits2(year % 100), 2);
        p += 4;
    } else {
        // 20 characters hold the longest 64-bit year, sign included, so the conversion cannot run
        // out of room.
        p = std::to_chars(p, p + 20, date.year).ptr;
    }
    *p++ = '-';
    std::memcpy(p, digits2(date.month), 2);
    p[2] = '-';
    std::memcpy(p + 3, digits2(date.day), 2);
    return p + 5;
}

void appendDate(CellText& out, const CivilDate& date) {
    appendWritten<kDateRoom>(out, [&date](char* p) { return writeDate(p, date); });
}

void setDayText(DayText& text, std::int64_t days) {
    text.day = days;
    // Days from 0000-03-01 to the end of 9999: civilFromDays in 32-bit arithmetic, written in
    // place, as writeDate writes such years.
    constexpr std::int64_t kFrom = -719468;
    constexpr std::int64_t kTo = 2932896;
    if (days >= kFrom && days <= kTo) {
        // At least 0 and at most 3652364 here, so unsigned arithmetic works without the
        // negative-era correction.
        const auto z = static_cast<std::uint32_t>(days - kFrom);
        const std::uint32_t era = z / 146097;
        const std::uint32_t doe = z - era * 146097;
        const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::uint32_t mp = (5 * doy + 2) / 153;
        const std::uint32_t day = doy - (153 * mp + 2) / 5 + 1;
        const std::uint32_t month = mp < 10 ? mp + 3 : mp - 9;
        const std::uint32_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        char* p = text.text;
        std::memcpy(p, digits2(year / 100), 2);
        std::memcpy(p + 2, digits2(year % 100), 2);
        p[4] = '-';
        std::memcpy(p + 5, digits2(month), 2);
        p[7] = '-';
        std::memcpy(p + 8, digits2(day), 2);
        p[10] = ' ';
        text.length = 11;
        return;
    }
    char written[kDateRoom + 1];
    char* end = writeDate(written, civilFromDays(days));
    *end++ = ' ';
    // The text with its space can reach 27 characters, but DayText holds 24. Days coming from
    // writeDateTime have years of at most 12 digits and a sign, 20 characters in all, and are not
    // cut.
    text.length = std::min(static_cast<std::size_t>(end - written), sizeof text.text);
    std::memcpy(text.text, written, text.length);
}

void appendDateTime(CellText& out, std::int64_t seconds) {
    appendWritten<kDateTimeRoom>(out, [seconds](char* p) { return writeDateTime(seconds, p); });
}

}  // namespace tallyscope
