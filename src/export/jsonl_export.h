// JSON Lines: one object per record, every value a string, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "export/grid_export.h"

namespace tallyscope {

// Writes one line per row: {"TITLE":"CELL",...,"_file":"PATH","_record":"N"}, keys the titles
// made unique. Throws WriteError, FileReadError or Cancelled.
void writeJsonLines(const std::vector<std::string>& titles, RowSource& rows, Output& out,
                    Progress* progress);

// A JSON string of UTF-8 text, quotes included.
void writeJsonString(std::string_view utf8, Output& out);

}  // namespace tallyscope
