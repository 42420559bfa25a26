// The cells of the calls table: its column titles and one call's cells as CSV text, as a row
// for the other writers, or as a JSON Lines object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calls/call.h"
#include "calls/local_time.h"
#include "formatters/cell_text.h"
#include "records/row.h"

namespace tallyscope {

// file, record, entry, start, end, duration, answered, calling, ... problems.
const std::vector<std::string>& callColumnTitles();

// The cells of the columns `columns` (indices into callColumnTitles()) of one call, `path`
// being its file's name in UTF-8: times in
// ISO 8601 without a zone, numbers as numbers, answered "true" or "false", empty where unset.
void callToRow(const Call& call, std::string_view path, const std::vector<std::size_t>& columns,
               Row& row);

// A JSON Lines object of the same cells, numbers and booleans typed and empty values null.
void callToJson(const Call& call, std::string_view path, const std::vector<std::size_t>& columns,
                std::string& line);

// The CSV rows of calls whose cells need no quoting, each cell as it stands.
class PlainCsvRows {
  public:
    explicit PlainCsvRows(std::vector<std::size_t> columns);  // indices as for callToRow
    // The name of the file the calls that follow come from, in UTF-8.
    void setPath(std::string_view path);
    // Appends the call's cells joined by commas, without a line end; false when one needs
    // quoting, for the caller to write the row another way.
    bool append(const Call& call, CellText& out);

  private:
    std::vector<std::size_t> columns_;
    bool wholeRow_;  // every column, in order
    std::string path_;
    bool pathQuoting_ = false;
    IsoDay day_;  // the day of the last time written
};

}  // namespace tallyscope
