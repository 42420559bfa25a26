/*
 * Turns the text of a time or duration into numbers, giving nullopt for a text that does not fit.
 * A TimeFormat expands and checks its format once, on construction, so that parse() can walk it
 * beside the text without meeting an unknown directive. That walk and the fixed common forms both
 * fill a Fields with bare digits, and toSeconds() alone judges whether these make a real date and
 * time. Durations with a colon take a path of their own; the others are plain decimals scaled by
 * their unit.
 */
#include "reconcile/time_text.h"

#include <charconv>
#include <stdexcept>

#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// `count` digits at `at`, as a number; false when they are not all digits.
bool fixedDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// `month` must be 1 to 12, since it indexes the table unchecked. By the century rule 2000 is a
// leap year and 1900 is not.
unsigned daysInMonth(int year, int month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Parts start at -1, which toSeconds() refuses, so one that was never read cannot pass for a
// value. The second starts at 0 because a format may leave %S out.
struct Fields {
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = 0;
};

std::optional<LocalSeconds> toSeconds(const Fields& f) {
    // The month is tested before daysInMonth() uses it as an index, so the order matters.
    // 2025-02-29 is refused here, and so is a leap second written as 60.
    if (f.year < 0 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > static_cast<int>(daysInMonth(f.year, f.month)) || f.hour < 0 || f.hour > 23 ||
        f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59) {
        return std::nullopt;
    }
    // The 64-bit day count makes the whole sum 64 bits wide. A time of 10:22:05 adds 36000 + 1320
    // + 5 = 37325 to it.
    const std::int64_t days =
        daysFromCivil({f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)});
    return days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

// YYYY-MM-DD[T ]HH:MM:SS[.fff], and YYYYMMDDHHMMSS.
std::optional<LocalSeconds> parseCommon(std::string_view t) {
    Fields f;
    // The size comes first, so that the fixed positions up to t[18] exist.
    if (t.size() >= 19 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') &&
        t[13] == ':' && t[16] == ':') {
        if (!fixedDigits(t, 0, 4, f.year) || !fixedDigits(t, 5, 2, f.month) ||
            !fixedDigits(t, 8, 2, f.day) || !fixedDigits(t, 11, 2, f.hour) ||
            !fixedDigits(t, 14, 2, f.minute) || !fixedDigits(t, 17, 2, f.second)) {
            return std::nullopt;
        }
        if (t.size() > 19) {
            // Only a fraction may follow the seconds. Its digits are checked and then dropped, so
            // 05.9 stays 5 and is not rounded up. A zone such as Z makes the whole text fail.
            if (t[19] != '.' && t[19] != ',') {
                return std::nullopt;
            }
            for (std::size_t i = 20; i < t.size(); ++i) {
                if (!isDigit(t[i])) {
                    return std::nullopt;
                }
            }
        }
        return toSeconds(f);
    }
    if (t.size() == 14 && fixedDigits(t, 0, 4, f.year) && fixedDigits(t, 4, 2, f.month) &&
        fixedDigits(t, 6, 2, f.day) && fixedDigits(t, 8, 2, f.hour) &&
        fixedDigits(t, 10, 2, f.minute) && fixedDigits(t, 12, 2, f.second)) {
        return toSeconds(f);
    }
    return std::nullopt;
}

// One or two digits (four for a year), as strptime takes them; exactly that many in a packed
// format, where nothing else tells where a number ends.
bool someDigits(std::string_view text, std::size_t& at, std::size_t most, int& value,
                bool exact = false) {
    // `at` ends behind the digits taken: from "7:05" with `most` 2 it takes 7 and stops on the
    // colon. `most` also bounds the value, and nine digits still fit an int.
    const std::size_t begin = at;
    value = 0;
    while (at < text.size() && at - begin < most && isDigit(text[at])) {
        value = value * 10 + (text[at++] - '0');
    }
    return exact ? at - begin == most : at > begin;
}

// Replaces %F and %T by single fields, so the constructor and parse() need not know them. Any
// other pair is copied and skipped together; otherwise the second % of "%%F" would be taken for
// the start of %F.
std::string expand(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 'F') {
                out += "%Y-%m-%d";
                ++i;
                continue;
            }
            if (format[i + 1] == 'T') {
                out += "%H:%M:%S";
                ++i;
                continue;
            }
            out += format.substr(i, 2);
            ++i;
            continue;
        }
        out.push_back(format[i]);
    }
    return out;
}

}  // namespace

// `format_` holds the expanded form, while the messages quote `format` as the caller wrote it.
TimeFormat::TimeFormat(std::string format) : format_(expand(format)) {
    if (format_.empty()) {
        return;  // the common forms
    }
    bool seen[128] = {};
    for (std::size_t i = 0; i < format_.size(); ++i) {
        if (format_[i] != '%') {
            continue;
        }
        const char d = i + 1 < format_.size() ? format_[i + 1] : '\0';
        if (std::string_view("YymdHMS%").find(d) == std::string_view::npos || d == '\0') {
            throw std::invalid_argument("time format '" + format + "': unknown directive %" +
                                        std::string(1, d) +
                                        " (known: %Y %y %m %d %H %M %S %F %T %%)");
        }
        seen[static_cast<unsigned char>(d)] = true;
        // One pair of touching directives makes the whole format packed. "%F%T" expands to
        // "%Y-%m-%d%H:%M:%S", where %d touches %H, so every field needs its full width and a month
        // written as 3 is refused.
        packed_ = packed_ || (d != '%' && i + 2 < format_.size() && format_[i + 2] == '%' &&
                              i + 3 < format_.size() && format_[i + 3] != '%');
        ++i;
    }
    if (!(seen['Y'] || seen['y']) || !seen['m'] || !seen['d'] || !seen['H'] || !seen['M']) {
        throw std::invalid_argument("time format '" + format +
                                    "' needs a year, month, day, hour and minute");
    }
}

std::optional<LocalSeconds> TimeFormat::parse(std::string_view text) const {
    text = trimBlanks(text);
    if (format_.empty()) {
        return parseCommon(text);
    }
    Fields f;
    std::size_t at = 0;
    const bool packed = packed_;
    for (std::size_t i = 0; i < format_.size(); ++i) {
        const char c = format_[i];
        if (c != '%' || i + 1 == format_.size() || format_[i + 1] == '%') {
            // A literal matches exactly one character; unlike in strptime, a space in the format
            // does not stand for a run of blanks.
            if (at >= text.size() || text[at] != c) {
                return std::nullopt;
            }
            ++at;
            // %% is two characters in the format but one in the text, so the format takes an extra
            // step.
            i += c == '%' ? 1 : 0;
            continue;
        }
        const char d = format_[++i];
        bool ok = false;
        // The constructor has refused all other letters. Ranges are not tested here: a month of 13
        // is read, then refused by toSeconds().
        switch (d) {
            case 'Y':
                ok = someDigits(text, at, 4, f.year, packed);
                break;
            case 'y':
                ok = someDigits(text, at, 2, f.year, packed);
                // Two digits mean 2000 to 2099, so 99 is 2099 and not 1999.
                f.year += 2000;
                break;
            case 'm':
                ok = someDigits(text, at, 2, f.month, packed);
                break;
            case 'd':
                ok = someDigits(text, at, 2, f.day, packed);
                break;
            case 'H':
                ok = someDigits(text, at, 2, f.hour, packed);
                break;
            case 'M':
                ok = someDigits(text, at, 2, f.minute, packed);
                break;
            case 'S':
                ok = someDigits(text, at, 2, f.second, packed);
                break;
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    // Text left over is a mismatch: "%Y-%m-%d %H:%M" refuses "2025-03-01 10:22:05" because ":05"
    // remains.
    if (at != text.size()) {
        return std::nullopt;
    }
    return toSeconds(f);
}

std::string TimeFormat::describe() const {
    return format_.empty() ? "YYYY-MM-DDTHH:MM:SS, YYYY-MM-DD HH:MM:SS or YYYYMMDDHHMMSS" : format_;
}

std::optional<DurationUnit> parseDurationUnit(std::string_view name) {
    if (name == "s") {
        return DurationUnit::Seconds;
    }
    if (name == "ms") {
        return DurationUnit::Milliseconds;
    }
    if (name == "min") {
        return DurationUnit::Minutes;
    }
    return std::nullopt;
}

// The result points into the caller's text and lasts only as long as that does. Line feeds are
// trimmed as well.
std::string_view trimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<double> parseDecimal(std::string_view text) {
    text = trimBlanks(text);
    // std::from_chars takes no leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "12abc" and "1,5" parse in part and are refused.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDuration(std::string_view text, DurationUnit unit) {
    text = trimBlanks(text);
    if (text.find(':') != std::string_view::npos) {
        // H:MM:SS or M:SS; the last part may carry a fraction.
        double total = 0;
        int parts = 0;
        while (true) {
            const std::size_t colon = text.find(':');
            const std::string_view part = text.substr(0, colon);
            if (colon == std::string_view::npos) {
                const auto seconds = parseDecimal(part);
                // parseDecimal() accepts blanks and a sign, so the first character is tested too:
                // "1:+5" and "1: 5" are refused.
                if (!seconds || *seconds < 0 || *seconds >= 60 || part.empty() ||
                    !isDigit(part.front())) {
                    return std::nullopt;
                }
                // For 1:02:03 the total is 1 * 60 + 2 = 62 here, and the result 62 * 60 + 3 =
                // 3723.
                return total * 60 + *seconds;
            }
            int value = 0;
            std::size_t at = 0;
            // The first part may exceed 59, so 90:05 is 5405 seconds, but a middle part may not.
            // Counting the parts refuses a third colon.
            if (!someDigits(part, at, 9, value) || at != part.size() ||
                (parts > 0 && value >= 60) || ++parts > 2) {
                return std::nullopt;
            }
            total = total * 60 + value;
            text.remove_prefix(colon + 1);
        }
    }
    const auto value = parseDecimal(text);
    if (!value) {
        return std::nullopt;
    }
    // 1500 milliseconds become 1.5, and 2.5 minutes become 150.
    switch (unit) {
        case DurationUnit::Milliseconds:
            return *value / 1000.0;
        case DurationUnit::Minutes:
            return *value * 60.0;
        case DurationUnit::Seconds:
            break;
    }
    return *value;
}

}  // namespace tallyscope
