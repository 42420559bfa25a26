/*
 * Reads conditions and sort keys written over call roles, and applies them to calls whose values
 * are already filled in. A condition is parsed once into a role, an operator and a value, with a
 * number beside the text where the value has one; that number later decides whether a call is
 * compared by number or by text. Matching and sorting share the same two views of a call: a number
 * for times, durations, fees and answers, and text for the other roles. Parsing reports errors as
 * a returned message, and its output is meant for matching or sorting only when no message came
 * back.
 */
#include "calls/call_query.h"

#include <algorithm>
#include <charconv>

#include "calls/call_values.h"

namespace tallyscope {
namespace {

bool isTime(CallRole role) {
    return role == CallRole::Start || role == CallRole::End;
}

bool isNumber(CallRole role) {
    return role == CallRole::Duration || role == CallRole::Fee;
}

// The value a condition or sort compares: a number for times (seconds), durations, fees and
// answered (0 or 1); unset when the call has none.
std::optional<double> numberOf(const Call& call, CallRole role) {
    switch (role) {
        case CallRole::Start:
            return call.start ? std::optional<double>(static_cast<double>(*call.start))
                              : std::nullopt;
        case CallRole::End:
            return call.end ? std::optional<double>(static_cast<double>(*call.end)) : std::nullopt;
        case CallRole::Duration:
            return call.duration;
        case CallRole::Fee:
            return call.fee;
        case CallRole::Answered:
            return call.answered ? std::optional<double>(*call.answered ? 1 : 0) : std::nullopt;
        default:
            return std::nullopt;
    }
}

// Must name the same roles as the cases of numberOf(): a role listed here but not there would look
// empty in every call, and one listed only there would be compared as text.
bool isValued(CallRole role) {
    return isTime(role) || isNumber(role) || role == CallRole::Answered;
}

// * any run, ? one character.
bool wildcard(std::string_view pattern, std::string_view text) {
    // Greedy match with one point to go back to: `star` is the last * met and `mark` where its run
    // ends in the text. For "*12" on "1112" the * first takes nothing, then on each mismatch one
    // character more, until `mark` is 2 and "12" fits the rest.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            // A mismatch after a *: its run grows by one character and the pattern is tried again
            // from just behind it.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, which can stand for
    // nothing: "ab*" fits "ab", "ab?" does not.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// The whole text must be the number: for "60s" the parse stops at the "s", short of the end, and
// gives nullopt.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Tries a full date-time, then a date alone. A date stands for its first second, so
// `@start>=2025-03-01` takes in that day while `@start<=2025-03-01` ends at its midnight.
std::optional<double> parseTimeValue(std::string_view text) {
    TimeParts parts;
    std::string why;
    ValueState state = readTimePart(text, RolePart::Whole, parts, why);
    if (state != ValueState::Read) {
        // Starts from empty parts again, so that nothing the failed reading may have set gets into
        // the date.
        parts = {};
        state = readTimePart(text, RolePart::Date, parts, why);  // a date alone: its midnight
        parts.hour = 0;
        parts.minute = 0;
        parts.second = 0;
    }
    // A value with no year written is refused, not completed: a condition has no record beside it
    // to take the year from.
    if (state != ValueState::Read || !parts.yearWritten) {
        return std::nullopt;
    }
    why.clear();
    const auto seconds = timeFromParts(parts, {}, why);
    return seconds ? std::optional<double>(static_cast<double>(*seconds)) : std::nullopt;
}

// The text that the pattern operators see, and = when the condition has no number. An unset value
// gives empty text, which is how `@end=` finds the calls without an end.
std::string valueText(const Call& call, CallRole role) {
    if (!isValued(role)) {
        return callText(call, role);
    }
    const auto value = numberOf(call, role);
    std::string text;
    if (!value) {
        return text;
    }
    if (isTime(role)) {
        appendIsoTime(text, static_cast<LocalSeconds>(*value));
    } else if (role == CallRole::Answered) {
        text = *value != 0 ? "true" : "false";
    } else {
        // The shortest form that reads back as the same double, so 60.0 becomes "60" and 12.5
        // stays "12.5". It takes at most 24 characters, so the result's error code needs no check.
        char digits[32];
        text.assign(digits, std::to_chars(digits, digits + sizeof digits, *value).ptr);
    }
    return text;
}

}  // namespace

std::optional<CallRole> roleOfWord(std::string_view word) {
    if (!word.empty() && word.front() == '@') {
        word.remove_prefix(1);
    }
    return findCallRole(word);
}

// Takes the text apart from the left: role, an optional !, operator, and all that remains as the
// value, spaces included. `@duration>60` gives Duration, Greater, "60" and the number 60. After an
// error `condition` may be half filled.
std::optional<std::string> parseCallCondition(std::string_view text, CallCondition& condition) {
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '@') {
        rest.remove_prefix(1);
    }
    std::size_t nameEnd = 0;
    while (nameEnd < rest.size() &&
           ((rest[nameEnd] >= 'a' && rest[nameEnd] <= 'z') || rest[nameEnd] == '_')) {
        ++nameEnd;
    }
    const auto role = findCallRole(rest.substr(0, nameEnd));
    if (!role) {
        return "'" + std::string(text) + "' names no role (@start, @calling, @duration, ...)";
    }
    rest.remove_prefix(nameEnd);
    // Matched by prefix in this order, so the two-character operators must stay first: with "<"
    // ahead of "<=", the text "<=5" would give Less and the value "=5".
    static constexpr std::pair<std::string_view, CallOp> kOps[] = {
        {"*=", CallOp::Contains},    {"^=", CallOp::StartsWith},     {"~=", CallOp::Matches},
        {"<=", CallOp::LessOrEqual}, {">=", CallOp::GreaterOrEqual}, {"=", CallOp::Equals},
        {"<", CallOp::Less},         {">", CallOp::Greater},
    };
    condition = {};
    condition.role = *role;
    if (rest.starts_with("!")) {
        condition.negated = true;
        rest.remove_prefix(1);
    }
    bool found = false;
    for (const auto& [name, op] : kOps) {
        // Relies on the order of CallOp, where Less and all after it are the ordering operators.
        // These take no !, so "!<5" ends in the operator message.
        if (rest.starts_with(name) && !(condition.negated && op >= CallOp::Less)) {
            condition.op = op;
            rest.remove_prefix(name.size());
            found = true;
            break;
        }
    }
    if (!found) {
        return "'" + std::string(text) +
               "' needs an operator (= *= ^= ~= < > <= >=, or != !*= !^= !~=)";
    }
    condition.value = std::string(rest);
    const bool ordered = condition.op >= CallOp::Less;
    // An empty value leaves `number` unset and is compared as text. So is a time under *=, ^= or
    // ~=, where a part such as "2025-03" is no date-time but fits the ISO text.
    if (isTime(*role) && (ordered || condition.op == CallOp::Equals) && !rest.empty()) {
        condition.number = parseTimeValue(rest);
        if (!condition.number) {
            return "'" + std::string(rest) + "' is no date-time (2025-03-01T10:22:05)";
        }
    } else if ((isNumber(*role) || ordered) && !rest.empty()) {
        // For a text role under an ordering operator a value that is no number is no error:
        // `@calling>100` compares numbers, `@calling>A` compares text.
        condition.number = parseNumber(rest);
        if (!condition.number && isNumber(*role)) {
            return "'" + std::string(rest) + "' is no number";
        }
    } else if (*role == CallRole::Answered && !rest.empty()) {
        // Stored as the 1 or 0 that numberOf() gives, so "yes", "true" and "1" all compare alike.
        if (rest == "true" || rest == "yes" || rest == "1") {
            condition.number = 1;
        } else if (rest == "false" || rest == "no" || rest == "0") {
            condition.number = 0;
        } else {
            return "'" + std::string(rest) + "' is no answer (true or false)";
        }
    }
    return std::nullopt;
}

bool callMatches(const CallCondition& c, const Call& call) {
    bool result = false;
    const bool ordered = c.op >= CallOp::Less;
    // The operator is tested too, because a duration or fee has its number set even under *=,
    // which compares text.
    if (c.number && (ordered || c.op == CallOp::Equals)) {
        std::optional<double> value = numberOf(call, c.role);
        // A text role's value is parsed for each call; text that is no number counts as no value.
        if (!isValued(c.role)) {
            value = parseNumber(callText(call, c.role));
        }
        // A missing value fails even under <, so a call without a duration is not taken as shorter
        // than 60.
        if (!value) {
            result = false;
        } else {
            switch (c.op) {
                case CallOp::Equals:
                    result = *value == *c.number;
                    break;
                case CallOp::Less:
                    result = *value < *c.number;
                    break;
                case CallOp::Greater:
                    result = *value > *c.number;
                    break;
                case CallOp::LessOrEqual:
                    result = *value <= *c.number;
                    break;
                default:
                    result = *value >= *c.number;
                    break;
            }
        }
    } else {
        const std::string text = valueText(call, c.role);
        switch (c.op) {
            case CallOp::Equals:
                result = text == c.value;
                break;
            case CallOp::Contains:
                result = text.find(c.value) != std::string::npos;
                break;
            case CallOp::StartsWith:
                result = text.starts_with(c.value);
                break;
            case CallOp::Matches:
                result = wildcard(c.value, text);
                break;
            // Empty text sorts before any other, so without the check for it `<` and `<=` would
            // pick the calls that have no value.
            case CallOp::Less:
                result = !text.empty() && text < c.value;
                break;
            case CallOp::Greater:
                result = !text.empty() && text > c.value;
                break;
            case CallOp::LessOrEqual:
                result = !text.empty() && text <= c.value;
                break;
            case CallOp::GreaterOrEqual:
                result = !text.empty() && text >= c.value;
                break;
        }
    }
    // Applied last, so a call without the value passes a negated condition: `@duration!=60` keeps
    // the calls that have no duration.
    return c.negated ? !result : result;
}

// Adds to `keys` without clearing them, and the keys read before a bad item stay there. Items
// without a suffix sort ascending, and empty text adds nothing.
std::optional<std::string> parseCallSort(std::string_view text, std::vector<CallSortKey>& keys) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        CallSortKey key;
        if (item.ends_with(":desc")) {
            key.descending = true;
            item.remove_suffix(5);
        } else if (item.ends_with(":asc")) {
            item.remove_suffix(4);
        }
        const auto role = roleOfWord(item);
        if (!role) {
            return "'" + std::string(item) + "' names no role (@start, @calling, @duration, ...)";
        }
        key.role = *role;
        keys.push_back(key);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

void sortCalls(std::vector<Call>& calls, const std::vector<CallSortKey>& keys) {
    // The first key on which two calls differ decides; calls equal on all keys count as equal, and
    // the stable sort keeps their order.
    std::stable_sort(calls.begin(), calls.end(), [&](const Call& a, const Call& b) {
        for (const CallSortKey& key : keys) {
            int order = 0;
            if (isValued(key.role)) {
                const auto x = numberOf(a, key.role);
                const auto y = numberOf(b, key.role);
                // Decided before the direction is looked at, so that a descending key does not
                // bring the empty values to the front.
                if (x.has_value() != y.has_value()) {
                    return x.has_value();  // empty last, either way
                }
                order = !x ? 0 : *x < *y ? -1 : *x > *y ? 1 : 0;
            } else {
                const std::string& x = callText(a, key.role);
                const std::string& y = callText(b, key.role);
                if (x.empty() != y.empty()) {
                    return !x.empty();
                }
                order = x.compare(y);
            }
            if (order != 0) {
                // Both directions test for strictly less or strictly greater, as std::stable_sort
                // needs: two equal calls must never each come before the other.
                return key.descending ? order > 0 : order < 0;
            }
        }
        return false;
    });
}

}  // namespace tallyscope
