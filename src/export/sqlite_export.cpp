#include "export/sqlite_export.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

#include "export/column_names.h"
#include "export/sql_identifier.h"
#include "export/sqlite_record_key.h"
#include "formatters/gbk.h"
#include "reader/catalogue.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

const std::vector<std::string_view> kOriginColumns = {"source_file", "record_number", "file_offset",
                                                      "record_hash"};

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class SqliteWriter {
  public:
    SqliteWriter(const std::vector<std::string>& titles, RowSource& rows, std::string name)
        : rows_(rows),
          name_(std::move(name)),
          table_(sqliteTableName(rows.entry())),
          columns_(uniqueColumnNames(titles, kOriginColumns)) {
        for (std::string_view origin : kOriginColumns) {
            columns_.emplace_back(origin);
        }
    }

    void open(const std::string& path, int flags) {
        sqlite3* db = nullptr;
        // One connection on one thread: SQLite's own locking would only cost time.
        const int status = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        db_.reset(db);
        if (status != SQLITE_OK) {
            fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        }
        sqlite3_extended_result_codes(db_.get(), 1);
    }

    void execute(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(db_.get());
            sqlite3_free(message);
            fail(text);
        }
    }

    // The table's column names; empty when there is no such table. Fails on a file that is
    // not a database.
    std::vector<std::string> existingColumns() {
        Statement statement = prepare("PRAGMA table_info(" + quotedSqlIdentifier(table_) + ")");
        std::vector<std::string> names;
        int status;
        while ((status = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement.get(), 1);
            names.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        if (status != SQLITE_DONE) {
            fail(sqlite3_errmsg(db_.get()));
        }
        return names;
    }

    void createTable() {
        std::string sql = "CREATE TABLE " + quotedSqlIdentifier(table_) + " (";
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const bool number =
                c + kOriginColumns.size() > columns_.size() && columns_[c] != "source_file";
            sql += (c ? ", " : "") + quotedSqlIdentifier(columns_[c]) +
                   (number ? " INTEGER" : " TEXT");
        }
        execute(sql + ")");
    }

    // A new table: its records are hashed with XXH3, and it is keyed before its first row, so
    // that a record given twice (the same file by two paths, or a copy) is skipped as it comes,
    // its first row kept. Records come in the order of their offsets, so each key goes in at
    // the index's end: cheaper than sorting the keys once the rows are in.
    void startNewTable() {
        createTable();
        hashKind_ = RecordHashKind::Xxh3;
        execute(keySql(true));
        uniqueKey_ = true;
    }

    // An existing table: its key tells its hash. A table keyed by path, as converters before
    // content identity made them, keeps its FNV-1a hashes and is keyed by content instead; where
    // it holds a record twice already (appended by two spellings of a path) the rows stay, and
    // its key cannot be unique, so each insert looks for the record first.
    void useExistingKey() {
        for (const RecordHashKind kind : {RecordHashKind::Xxh3, RecordHashKind::Fnv1a}) {
            if (const std::optional<bool> unique = indexUniqueness(contentKeyName(table_, kind))) {
                hashKind_ = kind;
                uniqueKey_ = *unique;
                return;
            }
        }
        hashKind_ = RecordHashKind::Fnv1a;
        execute("DROP INDEX IF EXISTS " + quotedSqlIdentifier(pathKeyName(table_)));
        uniqueKey_ = tryExecute(keySql(true));
        if (!uniqueKey_) {
            execute(keySql(false));
        }
    }

    bool sameColumns(const std::vector<std::string>& existing) const {
        return existing == columns_;
    }
    const std::string& table() const { return table_; }

    // Inserts every row, skipping a record the table holds already. Rows go in several to a
    // statement: a statement's start and end cost SQLite about as much as binding a whole row.
    AppendSummary insertAll(Progress* progress) {
        const std::size_t perStatement = rowsPerStatement();
        Statement batch = prepare(insertSql(perStatement));
        Statement single = perStatement > 1 ? prepare(insertSql(1)) : nullptr;
        slots_.resize(perStatement);
        AppendSummary summary;
        std::size_t filled = 0;
        while (rows_.next(slots_[filled].row)) {
            Slot& slot = slots_[filled];
            noteOrigin(slot);
            bindRow(batch.get(), filled * columns_.size(), slot);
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

    [[noreturn]] void fail(const std::string& reason) const { throw WriteError(name_, reason); }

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

    // Numbers the files as their rows come: a file starts with a new name, or with a record
    // number that starts again (the same file named twice in a row).
    void noteOrigin(Slot& slot) {
        slot.origin = rows_.origin();
        if (fileSerial_ == 0 || slot.origin.file != lastFile_ ||
            slot.origin.number <= lastNumber_) {
            ++fileSerial_;
            lastFile_ = slot.origin.file;
            fileUtf8_.clear();
            appendFileNameAsUtf8(slot.origin.file, fileUtf8_);
        }
        lastNumber_ = slot.origin.number;
        slot.fileSerial = fileSerial_;
        slot.hash = recordHash(hashKind_, slot.origin.bytes);
    }

    // Binds the slot's row to the parameters after `first`; the file name only when the
    // parameter holds another.
    void bindRow(sqlite3_stmt* s, std::size_t first, Slot& slot) {
        const std::size_t titleCount = columns_.size() - kOriginColumns.size();
        slot.converted.resize(titleCount);
        // Most rows are ASCII throughout: one look at the whole row spares one per cell.
        const bool asciiRow = isAscii(slot.row.joined(titleCount));
        int parameter = static_cast<int>(first) + 1;
        for (std::size_t c = 0; c < titleCount; ++c, ++parameter) {
            std::string_view cell = slot.row.cell(c);
            if (!asciiRow && !isAscii(cell)) {
                slot.converted[c].clear();
                appendGbkAsUtf8(cell, slot.converted[c]);
                cell = slot.converted[c];
            }
            sqlite3_bind_text(s, parameter, cell.data(), static_cast<int>(cell.size()),
                              SQLITE_STATIC);
        }
        if (slot.boundFile != slot.fileSerial) {
            slot.file = fileUtf8_;
            slot.boundFile = slot.fileSerial;
            sqlite3_bind_text(s, parameter, slot.file.data(), static_cast<int>(slot.file.size()),
                              SQLITE_STATIC);
        }
        sqlite3_bind_int64(s, parameter + 1, static_cast<sqlite3_int64>(slot.origin.number));
        sqlite3_bind_int64(s, parameter + 2, static_cast<sqlite3_int64>(slot.origin.offset));
        sqlite3_bind_int64(s, parameter + 3, slot.hash);
    }

    // Runs the statement of `rows` rows and counts them; the bindings stay for the next rows.
    void step(sqlite3_stmt* s, std::size_t rows, AppendSummary& summary) {
        if (sqlite3_step(s) != SQLITE_DONE) {
            fail(sqlite3_errmsg(db_.get()));
        }
        const auto added = static_cast<std::size_t>(sqlite3_changes(db_.get()));
        summary.added += added;
        summary.alreadyPresent += rows - added;
        sqlite3_reset(s);
    }

    // Rows a statement takes: a few dozen, within SQLite's limit on parameters. A key that is
    // not unique is looked up row by row.
    std::size_t rowsPerStatement() const {
        if (!uniqueKey_) {
            return 1;
        }
        const auto limit =
            static_cast<std::size_t>(sqlite3_limit(db_.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        return std::max<std::size_t>(
            1, std::min<std::size_t>(kRowsPerStatement, limit / columns_.size()));
    }

    // Without a unique key, the insert itself looks for the record (parameters numbered as the
    // columns, so the offset and hash are bound once).
    std::string insertSql(std::size_t rows) const {
        const int file = static_cast<int>(columns_.size() - kOriginColumns.size()) + 1;
        if (uniqueKey_) {
            std::string row = "(?";
            for (std::size_t c = 1; c < columns_.size(); ++c) {
                row += ", ?";
            }
            row += ")";
            std::string sql =
                "INSERT OR IGNORE INTO " + quotedSqlIdentifier(table_) + " VALUES " + row;
            for (std::size_t r = 1; r < rows; ++r) {
                sql += ", " + row;
            }
            return sql;
        }
        std::string values;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            values += (c ? ", ?" : "?") + std::to_string(c + 1);
        }
        return "INSERT INTO " + quotedSqlIdentifier(table_) + " SELECT " + values +
               " WHERE NOT EXISTS " + "(SELECT 1 FROM " + quotedSqlIdentifier(table_) +
               " WHERE file_offset = ?" + std::to_string(file + 2) + " AND record_hash = ?" +
               std::to_string(file + 3) + ")";
    }

    std::string keySql(bool unique) const {
        return std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
               quotedSqlIdentifier(contentKeyName(table_, hashKind_)) + " ON " +
               quotedSqlIdentifier(table_) + " (file_offset, record_hash)";
    }

    // Runs `sql`; false when it breaks a constraint (a unique key over rows that repeat).
    bool tryExecute(const std::string& sql) {
        const int status = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
        if ((status & 0xff) == SQLITE_CONSTRAINT) {
            return false;
        }
        if (status != SQLITE_OK) {
            fail(sqlite3_errmsg(db_.get()));
        }
        return true;
    }

    // Whether the table's index `name` is unique; nullopt when there is no such index.
    std::optional<bool> indexUniqueness(const std::string& name) {
        Statement statement = prepare("PRAGMA index_list(" + quotedSqlIdentifier(table_) + ")");
        std::optional<bool> unique;
        int status;
        while ((status = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement.get(), 1);
            if (text && reinterpret_cast<const char*>(text) == name) {
                unique = sqlite3_column_int(statement.get(), 2) != 0;
            }
        }
        if (status != SQLITE_DONE) {
            fail(sqlite3_errmsg(db_.get()));
        }
        return unique;
    }

    // Eight bytes at a time: every cell of every row passes here.
    static bool isAscii(std::string_view text) {
        std::uint64_t high = 0;
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            high |= word;
        }
        for (; i < text.size(); ++i) {
            high |= static_cast<unsigned char>(text[i]);
        }
        return (high & 0x8080808080808080ULL) == 0;
    }

    Statement prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            fail(sqlite3_errmsg(db_.get()));
        }
        return Statement(statement);
    }

    static constexpr std::size_t kRowsPerStatement = 32;

    RowSource& rows_;
    std::vector<Slot> slots_;
    std::uint64_t fileSerial_ = 0;  // of the last row's file, counted from 1
    std::string lastFile_;
    std::string fileUtf8_;
    std::uint64_t lastNumber_ = 0;
    RecordHashKind hashKind_ = RecordHashKind::Xxh3;
    bool uniqueKey_ = true;  // the table's key is unique (else each insert looks first)
    std::string name_;
    std::string table_;
    std::vector<std::string> columns_;
    Database db_;
};

}  // namespace

std::string sqliteTableName(const CatalogueEntry* entry) {
    if (!entry) {
        return "records";
    }
    std::string name;
    bool gap = false;
    for (char c : entry->text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            if (gap && !name.empty()) {
                name += '_';
            }
            name += static_cast<char>(std::tolower(u));
            gap = false;
        } else {
            gap = true;
        }
    }
    if (name.empty()) {
        return "records";
    }
    // SQLite keeps names starting "sqlite_" for itself, and a bare name cannot start with a digit.
    const bool prefixed =
        std::isdigit(static_cast<unsigned char>(name[0])) || name.rfind("sqlite_", 0) == 0;
    return prefixed ? "t_" + name : name;
}

AppendSummary writeSqlite(const std::vector<std::string>& titles, RowSource& rows,
                          const std::string& path, const std::string& name, Progress* progress) {
    SqliteWriter writer(titles, rows, name);
    writer.open(path, SQLITE_OPEN_READWRITE);
    // The file becomes final only by its rename, so a journal on disk would guard nothing; one
    // in memory holds next to nothing (pages past the file's size at the start, here all of
    // them, are not journaled). Pages of 16 KiB take a quarter of the writes (and of the
    // kernel's time) that the default 4 KiB do; the page size goes first, since the cache's
    // size in KiB becomes a number of pages as it is set.
    writer.execute(
        "PRAGMA page_size=16384; PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; "
        "PRAGMA cache_size=-16384; PRAGMA locking_mode=EXCLUSIVE");
    writer.execute("BEGIN");
    writer.startNewTable();
    AppendSummary summary = writer.insertAll(progress);
    writer.execute("COMMIT");
    return summary;
}

AppendSummary appendSqlite(const std::vector<std::string>& titles, RowSource& rows,
                           const std::string& path, Progress* progress) {
    SqliteWriter writer(titles, rows, path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        writer.fail("not a regular file");
    }
    writer.open(path, SQLITE_OPEN_READWRITE);
    writer.execute("PRAGMA cache_size=-16384");
    // BEGIN IMMEDIATE takes the write lock first, so that no other writer slips in between the
    // check of the table and the inserts.
    writer.execute("BEGIN IMMEDIATE");
    const std::vector<std::string> existing = writer.existingColumns();
    if (existing.empty()) {
        writer.startNewTable();
    } else if (!writer.sameColumns(existing)) {
        writer.fail("its table " + writer.table() +
                    " has other columns than these records; nothing was added");
    } else {
        writer.useExistingKey();
    }
    AppendSummary summary = writer.insertAll(progress);
    writer.execute("COMMIT");
    return summary;
}

}  // namespace tallyscope
