// The columns of a table of calls: which holds each role, by the names of its header row or
// as the map given names them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "reconcile/call_table.h"

namespace tallyscope {

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Which column holds each role; -1 where none does. Throws TableError, naming the table's
// columns, when a mapped column is not there or a role the calls need has no column.
std::array<int, kTableRoleCount> resolveColumns(const std::string& path,
                                                const std::vector<std::string>& columns,
                                                const CallTableOptions& options);

}  // namespace tallyscope
