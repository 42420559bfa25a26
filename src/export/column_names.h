// Column names for the formats that key cells by name (SQLite, JSON Lines).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

// The titles in UTF-8, made unique without regard to ASCII case: a title seen before gets "_2",
// "_3", ... ("reserved", "reserved_2"); an empty title becomes "column_N" (N from 1). No name
// equals one of `reserved`, which the format adds itself.
std::vector<std::string> uniqueColumnNames(const std::vector<std::string>& titles,
                                           const std::vector<std::string_view>& reserved);

}  // namespace tallyscope
