// Writers of a traffic report: an aligned table for the terminal, and one row per group (and
// bucket) with a column per figure as csv, jsonl and xlsx, numbers as numbers.
#pragma once

#include <string>

#include "analysis/traffic_report.h"
#include "export/output.h"
#include "export/report_table.h"

namespace tallyscope {

void writeReportText(const TrafficReport& report, Output& out);
void writeReportCsv(const ReportTable& table, Output& out);
void writeReportJsonl(const ReportTable& table, Output& out);
// Writes the workbook to `path`; `name` is the file errors name. Throws WriteError.
void writeReportXlsx(const ReportTable& table, const std::string& path, const std::string& name);

// A number as its shortest text that reads back the same: 85.71428571428571, 2, 0.5.
void appendReportNumber(std::string& out, double value);

}  // namespace tallyscope

namespace tallyscope {

// One self-contained page: tiles of the main figures, charts drawn as inline SVG (attempts and
// answered per bucket, Erlangs over time with the peak, durations), the top causes and the
// per-group table. No script and nothing from the network; it prints on A4. `source` names what
// was read, for the heading.
void writeReportHtml(const TrafficReport& report, const std::string& source, Output& out);

}  // namespace tallyscope
