// The table and columns that hold a type's records in a database: those of the SQLite export
// (the titles made unique, then where each record came from).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/grid_export.h"

namespace tallyscope {

struct RecordColumns {
    std::string table;
    std::vector<std::string> names;  // the titles' columns, then source_file, record_number,
                                     // file_offset and record_hash
    std::size_t titleCount = 0;
};

RecordColumns recordColumns(const std::vector<std::string>& titles, const RowSource& rows);

// The record_hash column: XXH3 over the record's bytes, as the SQLite export's tables hold it.
std::int64_t recordBytesHash(Bytes bytes);

}  // namespace tallyscope
