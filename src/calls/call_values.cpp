/*
 * Turns the texts of cells into times and numbers. readTimePart splits a text into runs of digits
 * and puts them into a TimeParts, which the caller may fill from several columns before
 * timeFromParts checks it and makes one moment in local seconds. readCount reads plain numbers and
 * a form in minutes and seconds, apart from the other two. Both text readers tell an unset value
 * from a wrong one, and a wrong one comes with a reason that quotes the text. Nothing is kept
 * between calls, so the parts and the reason belong to the caller.
 */
#include "calls/call_values.h"

#include <array>
#include <charconv>
#include <climits>

namespace tallyscope {
namespace {

// The T is listed here, but splitRuns takes it as a separator only between digits.
bool isSeparator(char c) {
    return c == ' ' || c == '-' || c == ':' || c == '.' || c == '/' || c == 'T' || c == '_' ||
           c == '\t';
}

// The runs of digits of a text, split at separators.
struct DigitRuns {
    // Views into the text that was split, so they are valid only as long as that text.
    std::array<std::string_view, 8> run{};
    std::size_t count = 0;
    bool allZero = true;    // every digit is 0
    bool allFiller = true;  // every character but the separators is F
    bool foreign = false;   // a character that is neither digit nor separator
    // Set by a ninth run, which has no place in `run`.
    bool tooMany = false;
};

// "2024-05-17 13:45:09" gives the six runs 2024, 05, 17, 13, 45 and 09. Other characters also end
// a run, but mark the text as foreign, and it is for the caller to judge that.
DigitRuns splitRuns(std::string_view text) {
    DigitRuns runs;
    std::size_t begin = std::string_view::npos;
    // Ends the open run, if there is one. Separators in a row therefore make no empty runs.
    auto close = [&](std::size_t end) {
        if (begin == std::string_view::npos) {
            return;
        }
        if (runs.count < runs.run.size()) {
            runs.run[runs.count++] = text.substr(begin, end - begin);
        } else {
            runs.tooMany = true;
        }
        begin = std::string_view::npos;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            runs.allZero = runs.allZero && c == '0';
            runs.allFiller = false;
            if (begin == std::string_view::npos) {
                begin = i;
            }
        } else if (isSeparator(c) && c != 'T') {
            close(i);
        } else if (c == 'T' && begin != std::string_view::npos && i + 1 < text.size() &&
                   text[i + 1] >= '0' && text[i + 1] <= '9') {
            close(i);  // the T of an ISO date-time
        } else {
            // Filler such as "FFFF" is foreign and all filler at once. In "2F" the digit has
            // already cleared the filler mark, so that text is only foreign.
            runs.allZero = false;
            runs.foreign = true;
            runs.allFiller = runs.allFiller && (c == 'F' || c == 'f');
            close(i);
        }
    }
    // A run that reaches the end of the text has no separator to close it.
    close(text.size());
    return runs;
}

// Control characters go as well as spaces. The cast matters where char is signed: the high bytes
// of GBK characters would be negative there and be cut off as blanks.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Expects digits only and checks nothing. The result is exact for up to 19 digits; small() passes
// at most 4 and readCount at most 18.
std::uint64_t digitsValue(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// An empty or overlong piece gives no value, so that part counts as missing later on.
std::optional<unsigned> small(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    return static_cast<unsigned>(digitsValue(digits));
}

// The width decides, not the value: "24" becomes 2024, while "1999" and "0024" are taken as
// written.
std::int64_t yearOf(std::string_view digits) {
    const auto value = static_cast<std::int64_t>(digitsValue(digits));
    return digits.size() <= 2 ? 2000 + value : value;
}

// YYYYMMDD, YYMMDD, hhmmss ...: fixed-width pieces of one run of digits.
std::string_view piece(std::string_view run, std::size_t at, std::size_t width) {
    return run.substr(at, width);
}

// Returns Wrong so that a reader can set the reason and leave in one statement. The text is quoted
// as it came, in its own encoding.
ValueState wrong(std::string& why, std::string_view what, std::string_view text) {
    why = std::string(what) + " '" + std::string(text) + "'";
    return ValueState::Wrong;
}

// The month must be 1 to 12, since it picks from a table; timeFromParts checks it before calling.
unsigned daysIn(std::int64_t year, unsigned month) {
    return month == 2 && isLeapYear(year) ? 29 : kMonthDays[month - 1];
}

}  // namespace

// Reads one cell as the given part and sets only the parts that cell holds, so earlier columns'
// parts stay. Unset and Wrong leave `parts` unchanged. Ranges such as month 13 are not checked
// here but in timeFromParts, once all the parts are known.
ValueState readTimePart(std::string_view text, RolePart part, TimeParts& parts, std::string& why) {
    text = trimmed(text);
    if (text.empty()) {
        return ValueState::Unset;
    }
    const DigitRuns runs = splitRuns(text);
    const bool wholeOrDate = part == RolePart::Whole || part == RolePart::Date;
    // Must come before the next check, because filler is foreign too and would be called wrong
    // there.
    if (runs.foreign && runs.allFiller) {
        return ValueState::Unset;
    }
    if (runs.foreign || runs.tooMany || runs.count == 0) {
        return wrong(why, part == RolePart::Whole ? "not a date-time" : "not a time part", text);
    }
    // Zeros mean unset only where a date is included. A time of day of "000000" is midnight and is
    // read as such.
    if (wholeOrDate && runs.allZero) {
        return ValueState::Unset;
    }
    const auto& r = runs.run;
    // A date without a year also records that none was written, which makes timeFromParts choose
    // one.
    auto setDate = [&](std::optional<std::int64_t> year, std::string_view month,
                       std::string_view day) {
        parts.year = year;
        parts.yearWritten = year.has_value();
        parts.month = small(month);
        parts.day = small(day);
    };
    auto setTime = [&](std::string_view hour, std::string_view minute, std::string_view second) {
        parts.hour = small(hour);
        parts.minute = small(minute);
        parts.second = second.empty() ? 0u : small(second);
    };
    switch (part) {
        case RolePart::Whole:
            // "20240517134509" is cut into 2024, 05, 17, 13, 45 and 09. Digits after the
            // fourteenth are ignored.
            if (runs.count == 1 && r[0].size() >= 14) {
                setDate(yearOf(piece(r[0], 0, 4)), piece(r[0], 4, 2), piece(r[0], 6, 2));
                setTime(piece(r[0], 8, 2), piece(r[0], 10, 2), piece(r[0], 12, 2));
            } else if (runs.count == 1 && r[0].size() == 12) {
                // Twelve digits have a two-digit year: "240517134509" is the same moment in 2024.
                setDate(yearOf(piece(r[0], 0, 2)), piece(r[0], 2, 2), piece(r[0], 4, 2));
                setTime(piece(r[0], 6, 2), piece(r[0], 8, 2), piece(r[0], 10, 2));
            } else if (runs.count == 5) {
                // Five runs are a date without a year, as in "05-17 13:45:09".
                setDate(std::nullopt, r[0], r[1]);
                setTime(r[2], r[3], r[4]);
            } else if (runs.count >= 6) {
                // Runs after the sixth, such as the 250 of "2024-05-17 13:45:09.250", are ignored.
                setDate(yearOf(r[0]), r[1], r[2]);
                setTime(r[3], r[4], r[5]);
            } else {
                return wrong(why, "not a date-time", text);
            }
            break;
        case RolePart::Date:
            if (runs.count == 1 && r[0].size() == 8) {
                setDate(yearOf(piece(r[0], 0, 4)), piece(r[0], 4, 2), piece(r[0], 6, 2));
            } else if (runs.count == 1 && r[0].size() == 6) {
                setDate(yearOf(piece(r[0], 0, 2)), piece(r[0], 2, 2), piece(r[0], 4, 2));
            } else if (runs.count == 3) {
                setDate(yearOf(r[0]), r[1], r[2]);
            } else if (runs.count == 2) {
                // Two runs are month and day, in that order, with the year left open.
                setDate(std::nullopt, r[0], r[1]);
            } else {
                return wrong(why, "not a date", text);
            }
            break;
        case RolePart::Time:
            if (runs.count == 1 && (r[0].size() == 6 || r[0].size() == 4)) {
                // With four digits, as in "1345", the last piece starts just at the end and is
                // empty, and setTime then takes 0 seconds.
                setTime(piece(r[0], 0, 2), piece(r[0], 2, 2), piece(r[0], 4, 2));
            } else if (runs.count == 3 || runs.count == 2) {
                setTime(r[0], r[1], runs.count == 3 ? r[2] : std::string_view{});
            } else {
                return wrong(why, "not a time of day", text);
            }
            break;
        default:
            // The parts left are single numbers, so one run of at most four digits is needed.
            if (runs.count != 1 || r[0].size() > 4) {
                return wrong(why, "not a number", text);
            }
            switch (part) {
                case RolePart::Year:
                    parts.year = yearOf(r[0]);
                    parts.yearWritten = true;
                    break;
                case RolePart::Month:
                    parts.month = small(r[0]);
                    break;
                case RolePart::Day:
                    parts.day = small(r[0]);
                    break;
                case RolePart::Hour:
                    parts.hour = small(r[0]);
                    break;
                case RolePart::Minute:
                    parts.minute = small(r[0]);
                    break;
                case RolePart::Second:
                    parts.second = small(r[0]);
                    break;
                default:
                    return wrong(why, "not a time part", text);
            }
    }
    return ValueState::Read;
}

// Makes local seconds out of the gathered parts. An empty result with an empty `why` means unset;
// with a reason it means the parts are there but do not make a time. The caller should pass `why`
// empty, as it is written only on a problem.
std::optional<LocalSeconds> timeFromParts(const TimeParts& parts, const CivilDate& today,
                                          std::string& why) {
    // Seconds and year may be missing. A year alone counts as unset, but an hour without a date,
    // for example, is a problem.
    if (!parts.month || !parts.day || !parts.hour || !parts.minute) {
        if (parts.month || parts.day || parts.hour || parts.minute || parts.second) {
            why = "parts missing";
        }
        return std::nullopt;
    }
    const unsigned month = *parts.month;
    const unsigned day = *parts.day;
    // Comes before the range checks, which would otherwise report month 0 for a date left at zero.
    if (month == 0 && day == 0 && (!parts.yearWritten || *parts.year == 0)) {
        return std::nullopt;  // an unset date
    }
    if (month < 1 || month > 12) {
        why = "month " + std::to_string(month);
        return std::nullopt;
    }
    if (day < 1 || day > (parts.yearWritten ? daysIn(*parts.year, month) : 29 + (month != 2) * 2)) {
        why = "day " + std::to_string(day) + " of month " + std::to_string(month);
        return std::nullopt;
    }
    const unsigned second = parts.second.value_or(0);
    // A second of 60 is refused, so leap seconds do not read.
    if (*parts.hour > 23 || *parts.minute > 59 || second > 59) {
        why = "time of day " + std::to_string(*parts.hour) + ":" + std::to_string(*parts.minute) +
              ":" + std::to_string(second);
        return std::nullopt;
    }
    std::int64_t year = 0;
    if (parts.yearWritten) {
        year = *parts.year;
    } else {
        // As HK dates are placed: this year, or the year before when the day is still to come.
        year = today.year;
        // With today at 10 March 2024, 31 December is placed in 2023, while 10 March itself stays
        // in 2024.
        if (month > today.month || (month == today.month && day > today.day)) {
            --year;
        }
        while (day > daysIn(year, month)) {
            --year;  // 29 February: the last leap year at or before today
        }
    }
    if (day > daysIn(year, month)) {
        why = "day " + std::to_string(day) + " of month " + std::to_string(month);
        return std::nullopt;
    }
    // The time of day is added to whole days with no time zone applied: 13:45:09 adds 46800 + 2700
    // + 9 = 49509 seconds.
    const std::int64_t days = daysOfDate(year, month, day);
    return days * 86400 + *parts.hour * 3600 + *parts.minute * 60 + second;
}

// Reads a whole number with an optional minus, or minutes and seconds in words. `value` is set
// only when the result is Read, and `why` only when it is Wrong.
ValueState readCount(std::string_view text, double& value, std::string& why) {
    text = trimmed(text);
    if (text.empty()) {
        return ValueState::Unset;
    }
    // "2minutes 30seconds"
    if (const std::size_t minutes = text.find("minutes"); minutes != std::string_view::npos) {
        const std::string_view rest = trimmed(text.substr(minutes + 7));
        const std::string_view whole = text.substr(0, minutes);
        // A number must stand before "seconds", so the rest has to be longer than that word.
        // "2minutes" on its own is wrong.
        if (rest.size() > 7 && rest.ends_with("seconds")) {
            double m = 0;
            double s = 0;
            std::string ignored;
            // Each number goes through this same function: "2minutes 30seconds" gives 2 * 60 + 30
            // = 150. The inner reasons are dropped so that the problem quotes the whole text.
            if (readCount(whole, m, ignored) == ValueState::Read &&
                readCount(rest.substr(0, rest.size() - 7), s, ignored) == ValueState::Read) {
                value = m * 60 + s;
                return ValueState::Read;
            }
        }
        return wrong(why, "not a number", text);
    }
    // A text of nothing but F is a field that was never filled. It is not empty here, so the flag
    // rests on real characters.
    bool filler = true;
    for (char c : text) {
        filler = filler && (c == 'F' || c == 'f');
    }
    if (filler) {
        return ValueState::Unset;
    }
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Refuses a lone minus, and more than 18 digits, which keeps digitsValue from overflowing.
    if (digits.empty() || digits.size() > 18) {
        return wrong(why, "not a number", text);
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return wrong(why, "not a number", text);
        }
    }
    // The sign is put on after the digits are turned into a double, which holds whole numbers
    // exactly up to 2 to the power 53; longer ones are rounded.
    const auto magnitude = static_cast<double>(digitsValue(digits));
    value = negative ? -magnitude : magnitude;
    return ValueState::Read;
}

}  // namespace tallyscope
