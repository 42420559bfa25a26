/*
 * Derives a type's table name and column list, and hashes record bytes, through the SQLite
 * export's own functions, so both databases name things alike.
 */
#include "ingest/record_columns.h"

#include "export/column_names.h"
#include "export/sqlite_export.h"
#include "export/sqlite_record_key.h"

namespace tallyscope {

RecordColumns recordColumns(const std::vector<std::string>& titles, const RowSource& rows) {
    static const std::vector<std::string_view> kOrigin = {"source_file", "record_number",
                                                          "file_offset", "record_hash"};
    RecordColumns columns;
    columns.table = sqliteTableName(rows.entry());
    columns.names = uniqueColumnNames(titles, kOrigin);
    // Taken before the origin columns are added: with three titles, 0 to 2 are titles and 3 to 6
    // origin.
    columns.titleCount = columns.names.size();
    for (std::string_view origin : kOrigin) {
        columns.names.emplace_back(origin);
    }
    return columns;
}

std::int64_t recordBytesHash(Bytes bytes) {
    return recordHash(RecordHashKind::Xxh3, bytes);
}

}  // namespace tallyscope
