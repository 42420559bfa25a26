/*
 * Reads a date with an optional time of day by fixed character positions, so each number needs its
 * full width and nothing may follow.
 */
#include "analysis/local_time_text.h"

#include <charconv>
#include <string>

#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

bool readNumber(std::string_view text, std::size_t at, std::size_t digits, unsigned limit,
                unsigned& value) {
    if (at + digits > text.size()) {
        return false;
    }
    // from_chars stops at the first character that is no digit, so the test of `end` refuses "1:"
    // where two digits are due.
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + digits, value);
    return error == std::errc() && end == begin + digits && value <= limit;
}

}  // namespace

std::optional<LocalSeconds> parseLocalTime(std::string_view text) {
    CivilDate date;
    if (text.size() < 10 || !parseCivilDate(std::string(text.substr(0, 10)), date)) {
        return std::nullopt;
    }
    unsigned hour = 0, minute = 0, second = 0;
    if (text.size() > 10) {
        // Only lengths of 10, 16 and 19 get through; readNumber checks the length itself before it
        // reads.
        if ((text[10] != 'T' && text[10] != ' ') || !readNumber(text, 11, 2, 23, hour) ||
            text.size() < 16 || text[13] != ':' || !readNumber(text, 14, 2, 59, minute)) {
            return std::nullopt;
        }
        if (text.size() > 16 &&
            (text.size() != 19 || text[16] != ':' || !readNumber(text, 17, 2, 59, second))) {
            return std::nullopt;
        }
    }
    return daysFromCivil(date) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace tallyscope
