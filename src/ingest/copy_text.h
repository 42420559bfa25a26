// Rows as PostgreSQL's COPY text format: a tab between columns, a line end after each row,
// cells in UTF-8 with backslash, tab, line end and carriage return escaped.
#pragma once

#include <string>

#include "export/grid_export.h"
#include "ingest/call_table.h"

namespace tallyscope {

class CopyText {
  public:
    explicit CopyText(std::size_t titleCount) : titleCount_(titleCount) {}
    // The row's first titleCount cells, then its origin: file, number, offset, record hash.
    void addRow(const Row& row, const RecordOrigin& origin);
    // A calls table row: every cell, an empty one NULL unless its column is text.
    void addTypedRow(const Row& row, const std::vector<CallColumn>& columns);
    const char* data() const { return text_.data(); }
    std::size_t size() const { return text_.size(); }
    void clear() { text_.clear(); }

  private:
    void addCell(std::string_view utf8);

    std::size_t titleCount_;
    std::string text_;
    std::string converted_;
    std::string lastFile_;
    std::string lastFileUtf8_;
};

}  // namespace tallyscope
