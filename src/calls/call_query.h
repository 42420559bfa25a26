// Picking and ordering calls by their values: `@duration>60`, `@start>=2025-03-01`,
// `--sort @start:desc`. A time compares as a date-time, a duration or fee as a number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call.h"

namespace tallyscope {

enum class CallOp : std::uint8_t {
    Equals,
    Contains,
    StartsWith,
    Matches,
    Less,
    Greater,
    LessOrEqual,
    GreaterOrEqual
};

struct CallCondition {
    CallRole role = CallRole::Start;
    CallOp op = CallOp::Equals;
    bool negated = false;
    std::string value;
    std::optional<double> number;  // the value as seconds since 1970 or as a number
};

// "@role OP VALUE" (the @ may be left out); the message of what is wrong otherwise.
std::optional<std::string> parseCallCondition(std::string_view text, CallCondition& condition);
bool callMatches(const CallCondition& condition, const Call& call);

struct CallSortKey {
    CallRole role = CallRole::Start;
    bool descending = false;
};
// "@start:desc,@calling"; the message of what is wrong otherwise.
std::optional<std::string> parseCallSort(std::string_view text, std::vector<CallSortKey>& keys);
// Sorts stably (equal calls keep their order); empty values come last.
void sortCalls(std::vector<Call>& calls, const std::vector<CallSortKey>& keys);

// The role a word names: "@calling" or "calling"; nullopt for any other word.
std::optional<CallRole> roleOfWord(std::string_view word);

}  // namespace tallyscope
