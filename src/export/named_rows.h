// A row source whose coded cells are replaced by their names on the way to a writer (--names).
#pragma once

#include <vector>

#include "export/grid_export.h"
#include "records/call_roles.h"

namespace tallyscope {

// The names of the codes of each column: the layout's values tables, and those of a names file.
struct CodeNames {
    std::vector<const ValueTable*> byColumn;  // by column; nullptr: the column keeps its codes
    std::vector<ValueTable> fromFile;         // tables a names file gave, which byColumn points at
    bool any() const;
};

// The layout's tables for the entry's columns.
CodeNames layoutCodeNames(const CatalogueEntry& entry);

// Adds the lines `ENTRY TITLE CODE "text"` of a names file (ENTRY an index or the entry's text,
// TITLE a column title, # comments and blank lines ignored) that concern `entry`, over the
// layout's. Throws std::runtime_error "PATH:LINE: message" for a line that is wrong.
void addNamesFile(const CatalogueEntry& entry, const std::string& path, std::string_view text,
                  CodeNames& names);

class NamedRows : public RowSource {
  public:
    // `rows` and `names` must outlive it.
    NamedRows(RowSource& rows, const CodeNames& names) : rows_(rows), names_(names) {}
    bool next(Row& row) override;
    RecordOrigin origin() const override { return rows_.origin(); }
    const CatalogueEntry* entry() const override { return rows_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return rows_.rowCount(); }

  private:
    RowSource& rows_;
    const CodeNames& names_;
    Row source_;
};

}  // namespace tallyscope
