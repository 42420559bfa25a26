// Writing the grid as comma-separated text, XML or HTML.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/output.h"
#include "reader/progress.h"
#include "records/row.h"

namespace tallyscope {

enum class ExportFormat { Csv, Xml, Html };

// "csv", "txt" and "xls" are comma-separated text; "xml"; "html".
std::optional<ExportFormat> parseExportFormat(std::string_view name);

// The save dialog's filters, in their order (numbered from 1).
struct SaveFilter {
    std::string_view label;      // as the dialog shows it
    std::string_view extension;  // appended when the name does not end in it
    ExportFormat format;
};
extern const std::vector<SaveFilter> kSaveFilters;

// The name the file is saved under: the filter's extension is appended unless the name already
// ends in it (compared in lower case). Filter numbers count from 1.
std::string applySaveExtension(const std::string& path, int filter);

// The record rows, in grid order.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual bool next(Row& row) = 0;
};

// Writes the whole grid: titles, then every row the source gives. `documentTitle` is the HTML
// title (the target path). Throws WriteError, FileReadError or Cancelled.
void exportGrid(ExportFormat format, const std::vector<std::string>& titles, RowSource& rows,
                Output& out, std::string_view documentTitle, Progress* progress = nullptr);

// One line of each format, without its line end, for the grid's rows.
void writeCsvLine(const Row& row, std::size_t columns, Output& out);
void writeCsvTitles(const std::vector<std::string>& titles, Output& out);

}  // namespace tallyscope
