/*
 * Applies a value picked on one column to a list of filter conditions, which is taken by value,
 * changed and returned. Equals and OneOf conditions on that column count as earlier choices; its
 * conditions of other match kinds stay.
 */
#include "query/value_filter.h"

#include <algorithm>

namespace tallyscope {

std::vector<Condition> chooseValue(std::vector<Condition> conditions, std::size_t column,
                                   const std::string& value, ValueChoice choice) {
    const auto onValues = [column](const Condition& c) {
        return c.column == column && (c.match == Match::Equals || c.match == Match::OneOf);
    };
    if (choice == ValueChoice::Only) {
        std::erase_if(conditions, onValues);
        conditions.push_back(Condition{column, Match::Equals, false, false, value});
        return conditions;
    }
    const bool negated = choice == ValueChoice::Not;
    const auto joined = std::find_if(conditions.begin(), conditions.end(), [&](const Condition& c) {
        return onValues(c) && c.negated == negated;
    });
    if (joined == conditions.end()) {
        conditions.push_back(Condition{column, Match::Equals, negated, false, value});
        return conditions;
    }
    // Equals keeps its text in `value` and OneOf in `values`, so the condition is converted before
    // another value joins: Equals "a" plus "b" becomes OneOf {a, b}. Picking "a" again gives OneOf
    // {a}, without a duplicate.
    if (joined->match == Match::Equals) {
        joined->values = {joined->value};
        joined->value.clear();
        joined->match = Match::OneOf;
    }
    if (std::find(joined->values.begin(), joined->values.end(), value) == joined->values.end()) {
        joined->values.push_back(value);
    }
    return conditions;
}

}  // namespace tallyscope
