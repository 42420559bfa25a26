// A traffic report as one table: a row per group (all calls first) and, with buckets, a row per
// group and bucket; a column per figure. The csv, jsonl, xlsx and text writers share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/traffic_report.h"

namespace tallyscope {

struct ReportCell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    std::string text;  // for Kind::Text; times as 2025-03-01T10:00:00
    double number = 0;
};

struct ReportTable {
    std::vector<std::string> columns;
    std::vector<std::vector<ReportCell>> rows;
};

// The causes a row names (cause_1 ... cause_N).
inline constexpr std::size_t kTableCauses = 3;
// The first key column's value in the row of all calls.
inline constexpr const char* kAllCallsKey = "(all)";

ReportTable reportTable(const TrafficReport& report);

// "2025-03-01T10:00:00"
std::string isoDateTime(LocalSeconds seconds);

}  // namespace tallyscope
