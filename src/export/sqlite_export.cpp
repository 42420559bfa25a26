#include "export/sqlite_export.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <optional>

#include "export/column_names.h"
#include "export/sql_identifier.h"
#include "export/sqlite_record_key.h"
#include "export/sqlite_row_insert.h"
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

    // Inserts every row, skipping a record the table holds already.
    AppendSummary insertAll(Progress* progress) {
        SqliteRowInserter inserter(
            db_.get(), table_, columns_.size(), hashKind_,
            uniqueKey_ ? RepeatedRecords::SkippedByUniqueKey : RepeatedRecords::SkippedByLookup,
            name_);
        return inserter.insertAll(rows_, progress);
    }

    [[noreturn]] void fail(const std::string& reason) const { throw WriteError(name_, reason); }

  private:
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

    Statement prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            fail(sqlite3_errmsg(db_.get()));
        }
        return Statement(statement);
    }

    RowSource& rows_;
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
