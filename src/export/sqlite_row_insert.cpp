#include "export/sqlite_row_insert.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "export/output.h"
#include "export/sql_identifier.h"
#include "formatters/ascii.h"
#include "formatters/gbk.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

constexpr std::size_t kOriginColumnCount = 4;  // source_file, record_number, offset, hash
constexpr std::size_t kRowsPerStatement = 32;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace

SqliteRowInserter::SqliteRowInserter(sqlite3* db, std::string table, std::size_t columnCount,
                                     RecordHashKind hashKind, RepeatedRecords repeated,
                                     std::string name)
    : db_(db),
      table_(std::move(table)),
      columnCount_(columnCount),
      titleCount_(columnCount - kOriginColumnCount),
      hashKind_(hashKind),
      repeated_(repeated),
      name_(std::move(name)) {}

SqliteRowInserter::~SqliteRowInserter() = default;

// Rows go in several to a statement: a statement's start and end cost SQLite about as much as
// binding a whole row.
AppendSummary SqliteRowInserter::insertAll(RowSource& rows, Progress* progress) {
    const std::size_t perStatement = rowsPerStatement();
    const Statement batch(prepare(insertSql(perStatement)));
    const Statement single(perStatement > 1 ? prepare(insertSql(1)) : nullptr);
    slots_.resize(perStatement);
    AppendSummary summary;
    std::size_t filled = 0;
    while (rows.next(slots_[filled].row)) {
        Slot& slot = slots_[filled];
        noteOrigin(rows, slot);
        bindRow(batch.get(), filled * columnCount_, slot);
        if (++filled == perStatement) {
            step(batch.get(), perStatement, summary);
            filled = 0;
            if (progress && progress->cancelled()) {
                throw Cancelled();
            }
        }
    }
    // The rows short of a whole statement, one at a time.
    for (std::size_t r = 0; r < filled; ++r) {
        slots_[r].boundFile = 0;
        bindRow(single.get(), 0, slots_[r]);
        step(single.get(), 1, summary);
    }
    return summary;
}

// Numbers the files as their rows come: a file starts with a new name, or with a record number
// that starts again (the same file named twice in a row).
void SqliteRowInserter::noteOrigin(const RowSource& rows, Slot& slot) {
    slot.origin = rows.origin();
    if (fileSerial_ == 0 || slot.origin.file != lastFile_ || slot.origin.number <= lastNumber_) {
        ++fileSerial_;
        lastFile_ = slot.origin.file;
        fileUtf8_.clear();
        appendFileNameAsUtf8(slot.origin.file, fileUtf8_);
    }
    lastNumber_ = slot.origin.number;
    // The slot keeps its own file's name: the rows short of a whole statement are bound after
    // the last row is read, which may come from another file.
    if (slot.fileSerial != fileSerial_) {
        slot.file = fileUtf8_;
        slot.fileSerial = fileSerial_;
    }
    slot.hash = recordHash(hashKind_, slot.origin.bytes);
}

// Binds the slot's row to the parameters after `first`; the file name only when the parameter
// holds another.
void SqliteRowInserter::bindRow(sqlite3_stmt* s, std::size_t first, Slot& slot) {
    slot.converted.resize(titleCount_);
    // Most rows are ASCII throughout: one look at the whole row spares one per cell.
    const bool asciiRow = isAscii(slot.row.joined(titleCount_));
    int parameter = static_cast<int>(first) + 1;
    for (std::size_t c = 0; c < titleCount_; ++c, ++parameter) {
        std::string_view cell = slot.row.cell(c);
        if (!asciiRow && !isAscii(cell)) {
            slot.converted[c].clear();
            appendGbkAsUtf8(cell, slot.converted[c]);
            cell = slot.converted[c];
        }
        sqlite3_bind_text(s, parameter, cell.data(), static_cast<int>(cell.size()), SQLITE_STATIC);
    }
    if (slot.boundFile != slot.fileSerial) {
        slot.boundFile = slot.fileSerial;
        sqlite3_bind_text(s, parameter, slot.file.data(), static_cast<int>(slot.file.size()),
                          SQLITE_STATIC);
    }
    sqlite3_bind_int64(s, parameter + 1, static_cast<sqlite3_int64>(slot.origin.number));
    sqlite3_bind_int64(s, parameter + 2, static_cast<sqlite3_int64>(slot.origin.offset));
    sqlite3_bind_int64(s, parameter + 3, slot.hash);
}

// Runs the statement of `rows` rows and counts them; the bindings stay for the next rows.
void SqliteRowInserter::step(sqlite3_stmt* s, std::size_t rows, AppendSummary& summary) {
    if (sqlite3_step(s) != SQLITE_DONE) {
        fail();
    }
    const auto added = static_cast<std::size_t>(sqlite3_changes(db_));
    summary.added += added;
    summary.alreadyPresent += rows - added;
    sqlite3_reset(s);
}

// Rows a statement takes: a few dozen, within SQLite's limit on parameters. A key that is not
// unique is looked up row by row.
std::size_t SqliteRowInserter::rowsPerStatement() const {
    if (repeated_ == RepeatedRecords::SkippedByLookup) {
        return 1;
    }
    const auto limit =
        static_cast<std::size_t>(sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    return std::max<std::size_t>(1, std::min<std::size_t>(kRowsPerStatement, limit / columnCount_));
}

// Looking first, the insert's parameters are numbered as the columns, so that the offset and
// hash are bound once.
std::string SqliteRowInserter::insertSql(std::size_t rows) const {
    const std::string table = quotedSqlIdentifier(table_);
    if (repeated_ == RepeatedRecords::SkippedByLookup) {
        const int file = static_cast<int>(titleCount_) + 1;
        std::string values;
        for (std::size_t c = 0; c < columnCount_; ++c) {
            values += (c ? ", ?" : "?") + std::to_string(c + 1);
        }
        return "INSERT INTO " + table + " SELECT " + values + " WHERE NOT EXISTS " +
               "(SELECT 1 FROM " + table + " WHERE file_offset = ?" + std::to_string(file + 2) +
               " AND record_hash = ?" + std::to_string(file + 3) + ")";
    }
    std::string row = "(?";
    for (std::size_t c = 1; c < columnCount_; ++c) {
        row += ", ?";
    }
    row += ")";
    std::string sql =
        (repeated_ == RepeatedRecords::Kept ? "INSERT INTO " : "INSERT OR IGNORE INTO ") + table +
        " VALUES " + row;
    for (std::size_t r = 1; r < rows; ++r) {
        sql += ", " + row;
    }
    return sql;
}

sqlite3_stmt* SqliteRowInserter::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        fail();
    }
    return statement;
}

void SqliteRowInserter::fail() const {
    throw WriteError(name_, sqlite3_errmsg(db_));
}

}  // namespace tallyscope
