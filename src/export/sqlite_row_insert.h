// Rows into an SQLite table of the export's columns (the titles, then source_file,
// record_number, file_offset and record_hash), several to a statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "export/sqlite_record_key.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tallyscope {

struct AppendSummary {
    std::uint64_t added = 0;
    // The same record bytes at the same offset of a file, whatever its path (sqlite_record_key.h)
    std::uint64_t alreadyPresent = 0;
};

// What becomes of a record the table holds already.
enum class RepeatedRecords {
    SkippedByUniqueKey,  // the table's key is unique: INSERT OR IGNORE
    SkippedByLookup,     // its key is not: each insert looks for the record first
    Kept,                // stored again: who inserts keeps each file once by other means
};

class SqliteRowInserter {
  public:
    // `columnCount` counts the titles' columns and the four after them; `name` is what errors
    // name (a WriteError).
    SqliteRowInserter(sqlite3* db, std::string table, std::size_t columnCount,
                      RecordHashKind hashKind, RepeatedRecords repeated, std::string name);
    ~SqliteRowInserter();
    SqliteRowInserter(const SqliteRowInserter&) = delete;
    SqliteRowInserter& operator=(const SqliteRowInserter&) = delete;

    // Inserts every row `rows` gives. Throws WriteError, FileReadError or Cancelled (checked
    // between statements when `progress` is given).
    AppendSummary insertAll(RowSource& rows, Progress* progress = nullptr);

  private:
    // One row of a statement: the texts its parameters point at (SQLITE_STATIC, so they stay
    // put until the step).
    struct Slot {
        Row row;
        std::vector<std::string> converted;  // cells turned from GBK into UTF-8, per column
        std::string file;                    // the file name, as UTF-8
        std::uint64_t boundFile = 0;         // which file's name the parameter holds (0: none)
        std::uint64_t fileSerial = 0;        // the file the row came from
        RecordOrigin origin;
        std::int64_t hash = 0;
    };

    void noteOrigin(const RowSource& rows, Slot& slot);
    void bindRow(sqlite3_stmt* s, std::size_t first, Slot& slot);
    void step(sqlite3_stmt* s, std::size_t rows, AppendSummary& summary);
    std::size_t rowsPerStatement() const;
    std::string insertSql(std::size_t rows) const;
    sqlite3_stmt* prepare(const std::string& sql);
    [[noreturn]] void fail() const;

    sqlite3* db_;
    std::string table_;
    std::size_t columnCount_;
    std::size_t titleCount_;
    RecordHashKind hashKind_;
    RepeatedRecords repeated_;
    std::string name_;
    std::vector<Slot> slots_;
    std::uint64_t fileSerial_ = 0;  // of the last row's file, counted from 1
    std::string lastFile_;
    std::string fileUtf8_;
    std::uint64_t lastNumber_ = 0;
};

}  // namespace tallyscope
