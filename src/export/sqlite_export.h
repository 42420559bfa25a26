// SQLite databases: one table named after the record file type, one TEXT column per title, and
// where each record came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "export/sqlite_row_insert.h"

namespace tallyscope {

// "halvex_cx1_tolvane_ama" for "HALVEX CX1 -TOLVANE - AMA"; "records" when the type is unknown.
std::string sqliteTableName(const CatalogueEntry* entry);

// Writes the rows into the new, empty database file `path` (an unfinished temporary file whose
// rename makes it final, so no journal is kept), each record once. `name` is the file errors name.
// Throws WriteError, FileReadError or Cancelled.
AppendSummary writeSqlite(const std::vector<std::string>& titles, RowSource& rows,
                          const std::string& path, const std::string& name,
                          Progress* progress = nullptr);

// Adds the rows to the existing database `path`, creating its table when missing, in one
// transaction; a record already in the table, or given twice, is skipped. A file that is not a
// database, or whose table has other columns, is refused with a WriteError and left as it was.
AppendSummary appendSqlite(const std::vector<std::string>& titles, RowSource& rows,
                           const std::string& path, Progress* progress = nullptr);

}  // namespace tallyscope
