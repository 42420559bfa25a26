// JSON Lines: one object per record, every value a string, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "export/grid_export.h"

namespace tallyscope {

// The lines of rows: {"TITLE":"CELL",...,"_file":"PATH","_record":"N"}, keys the titles made
// unique. Each key is built once; the file name's text is kept while rows come from one file,
// so a thread of its own needs a copy of its own.
class JsonLinesFormatter {
  public:
    explicit JsonLinesFormatter(const std::vector<std::string>& titles);
    // Appends the line of `row`, record `origin.number` of `origin.file`.
    void row(const Row& row, const RecordOrigin& origin, CellText& line);

  private:
    std::vector<std::string> keys_;  // each padded, to be copied as one fixed-size block
    std::size_t keyBytes_ = 0;       // bytes of all keys' texts
    std::string fileKey_;
    std::string recordKey_;
    std::string scratch_;
    std::string lastFile_;
    std::string lastFileJson_;
};

// Writes one line per row, as JsonLinesFormatter makes them. Throws WriteError, FileReadError
// or Cancelled.
void writeJsonLines(const std::vector<std::string>& titles, RowSource& rows, Output& out,
                    Progress* progress);

// A JSON string of UTF-8 text, quotes included.
void writeJsonString(std::string_view utf8, Output& out);

}  // namespace tallyscope
