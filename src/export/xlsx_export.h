// XLSX workbooks through libxlsxwriter in its constant-memory mode: every cell a text, so that
// leading zeros, long numbers and hex texts survive a spreadsheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/grid_export.h"

namespace tallyscope {

// Records per sheet: a sheet holds 1,048,576 rows, one of them the titles.
constexpr std::uint64_t kXlsxRecordsPerSheet = 1'048'575;

// "records 1-1048575" for the first sheet of a workbook of at least that many records.
std::string xlsxSheetName(std::uint64_t firstRecord, std::uint64_t lastRecord);

// Writes the workbook to `path`: on each sheet the titles (bold, frozen, with an autofilter,
// the columns as wide as their titles), then up to kXlsxRecordsPerSheet records; `recordCount`
// (when known) names the last sheet by its real range. A cell past Excel's 32,767 characters is
// cut before a whole character and counted in the result. `name` is the file errors name.
// Throws WriteError, FileReadError or Cancelled.
CutCells writeXlsx(const std::vector<std::string>& titles, RowSource& rows, const std::string& path,
                   const std::string& name, std::optional<std::uint64_t> recordCount,
                   Progress* progress = nullptr);

// Cuts UTF-8 text to the 32,767 characters an XLSX cell holds, before a whole character;
// returns whether it cut.
bool cutToXlsxCell(std::string& utf8);

// "2 cells were cut to Excel's 32,767 characters, the first in record 1, column 2 (NAME)", the
// title as UTF-8.
std::string describeCutCells(const CutCells& cut, const std::vector<std::string>& titles);

}  // namespace tallyscope
