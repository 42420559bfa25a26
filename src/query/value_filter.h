// A value picked from a column's value counts, turned into the filter's conditions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "query/condition.h"

namespace tallyscope {

// Only: the records holding the value, in place of the values chosen so far on its column.
// Also: the value joins those shown of its column. Not: its records are left out.
enum class ValueChoice { Only, Also, Not };

// The conditions after the choice; the conditions on other columns stay as they are.
std::vector<Condition> chooseValue(std::vector<Condition> conditions, std::size_t column,
                                   const std::string& value, ValueChoice choice);

}  // namespace tallyscope
