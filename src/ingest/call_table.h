// The calls table that ingest --calls fills beside the records: the columns of the calls
// command, typed (times, seconds, a boolean, numbers), empty values NULL.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "calls/call.h"
#include "records/row.h"

namespace tallyscope {

inline constexpr const char* kCallTable = "calls";

enum class CallColumnType { Text, Integer, Real, Time, Boolean };

struct CallColumn {
    std::string name;
    CallColumnType type;
};

// file, record, entry, start, end, duration, answered, calling, ... problems.
const std::vector<CallColumn>& callTableColumns();

// The call's cells in the columns' order, as the calls command writes them ("" where unset);
// `path` is its file's name in UTF-8.
void callCells(const Call& call, std::string_view path, Row& row);

// Gives every call of one file to `take`, in record order.
using CallFeed = std::function<void(const std::function<void(const Call&)>& take)>;

}  // namespace tallyscope
