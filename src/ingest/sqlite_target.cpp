#include "ingest/sqlite_target.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "export/output.h"
#include "export/sql_identifier.h"
#include "export/sqlite_record_key.h"
#include "export/sqlite_row_insert.h"
#include "formatters/gbk.h"
#include "ingest/record_columns.h"
#include "ingest/wal_checkpointer.h"

namespace tallyscope {
namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

constexpr int kBusyWaitMs = 60'000;
// The log's size past which a file waits for the checkpoint before it loads. Files loaded one
// after another, each beside its predecessor's checkpoint, make the log grow, since it can
// start again only once all it holds is in the database.
constexpr std::int64_t kLogLimitBytes = std::int64_t{512} << 20;

class SqliteTarget : public IngestTarget {
  public:
    explicit SqliteTarget(std::string path) : path_(std::move(path)) {}

    std::string describe() const override { return "sqlite:" + path_; }

    void connect() override {
        if (db_) {
            return;
        }
        struct stat info {};
        if (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            throw WriteError(path_, "not a regular file");
        }
        sqlite3* db = nullptr;
        // One thread uses the connection: no mutex around every bind and step.
        const int status = sqlite3_open_v2(
            path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        db_.reset(db);
        if (status != SQLITE_OK) {
            const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(status);
            db_.reset();
            throw WriteError(path_, reason);
        }
        sqlite3_busy_timeout(db_.get(), kBusyWaitMs);  // another loader's transaction
        // A new database gets pages of 16 KiB, as the export writes: a quarter of the writes of
        // the default 4 KiB, to the log and again to the database. It is set before the log
        // (whose frames are pages) and before the cache, whose size in KiB becomes a number of
        // pages as it is set; an existing database keeps its page size.
        execute("PRAGMA page_size=16384");
        enterWalMode();
        execute("PRAGMA synchronous=NORMAL");
        execute("PRAGMA cache_size=-16384");
        execute(
            "CREATE TABLE IF NOT EXISTS tallyscope_files (content_hash TEXT PRIMARY KEY, "
            "size INTEGER NOT NULL, first_path TEXT NOT NULL, type INTEGER, "
            "records INTEGER NOT NULL, loaded_at TEXT NOT NULL, status TEXT NOT NULL, "
            "reason TEXT NOT NULL DEFAULT '')");
        execute(
            "CREATE INDEX IF NOT EXISTS tallyscope_files_path ON tallyscope_files (first_path)");
        pageSize_ = integerPragma("page_size");
        // The log is copied into the database after each commit on a thread of its own: the
        // hook takes the place of SQLite's own checkpoint, which would run inside the commit
        // and make the next file wait for it.
        checkpointer_ = std::make_unique<WalCheckpointer>(path_);
        sqlite3_wal_hook(db_.get(), &SqliteTarget::afterCommit, this);
    }

    std::optional<LedgerEntry> findByDigest(const std::string& sha256) override {
        return findOne("content_hash = ?", sha256);
    }
    std::optional<LedgerEntry> findByPath(const std::string& path) override {
        std::string utf8;
        appendFileNameAsUtf8(path, utf8);
        return findOne("first_path = ?", utf8);
    }

    Outcome commitFile(LedgerEntry& entry, const std::vector<std::string>& titles, RowSource* rows,
                       const LedgerEntry* replaces, const CallFeed* calls) override {
        connect();
        // The log starts again from its beginning only once all it holds is in the database:
        // past its limit, the file waits for the checkpoint, so that the log stays bounded.
        if (logPages_ * pageSize_ > kLogLimitBytes) {
            checkpointer_->waitUntilDone();
        }
        execute("BEGIN IMMEDIATE");
        try {
            if (findByDigest(entry.sha256)) {
                execute("ROLLBACK");
                return Outcome::AlreadyThere;
            }
            std::optional<RecordColumns> columns;
            if (rows) {
                columns = recordColumns(titles, *rows);
                ensureTable(*columns);
            }
            if (calls) {
                ensureCallTable();
            }
            if (replaces) {
                if (calls) {
                    std::string path;
                    appendFileNameAsUtf8(replaces->firstPath, path);
                    bindAndStep(std::string("DELETE FROM ") + kCallTable + " WHERE file = ?",
                                {path});
                }
                if (columns) {
                    bindAndStep("DELETE FROM " + quotedSqlIdentifier(columns->table) +
                                    " WHERE source_file = ?",
                                {replaces->firstPath});
                }
                bindAndStep("DELETE FROM tallyscope_files WHERE content_hash = ?",
                            {replaces->sha256});
            }
            entry.records = rows ? insertRows(*columns, *rows) : 0;
            entry.loadedAt = ledgerTimeNow();
            std::string path;
            appendFileNameAsUtf8(entry.firstPath, path);
            if (calls) {
                insertCalls(*calls, path);
            }
            Statement ledger =
                prepare("INSERT INTO tallyscope_files VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            sqlite3_stmt* s = ledger.get();
            sqlite3_bind_text(s, 1, entry.sha256.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(entry.size));
            sqlite3_bind_text(s, 3, path.c_str(), -1, SQLITE_TRANSIENT);
            if (entry.entry >= 0) {
                sqlite3_bind_int(s, 4, entry.entry);
            }
            sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(entry.records));
            sqlite3_bind_text(s, 6, entry.loadedAt.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 7,
                              entry.status == LedgerEntry::Status::Loaded ? "loaded" : "rejected",
                              -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 8, entry.reason.c_str(), -1, SQLITE_TRANSIENT);
            step(s);
            execute("COMMIT");
            return Outcome::Committed;
        } catch (...) {
            tablesMade_.clear();  // the tables made in the transaction are gone with it
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

  private:
    static int afterCommit(void* self, sqlite3*, const char*, int logPages) {
        auto* target = static_cast<SqliteTarget*>(self);
        target->logPages_ = logPages;
        target->checkpointer_->request();
        return SQLITE_OK;
    }

    std::int64_t integerPragma(const std::string& name) {
        Statement statement = prepare("PRAGMA " + name);
        if (sqlite3_step(statement.get()) != SQLITE_ROW) {
            fail();
        }
        return sqlite3_column_int64(statement.get(), 0);
    }

    // Loaders that open a new database at the same moment race to turn it to WAL, and SQLite
    // answers the losers "database is locked" at once, without its busy handler: wait here as
    // long as for another loader's transaction.
    void enterWalMode() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyWaitMs);
        for (;;) {
            const int status =
                sqlite3_exec(db_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (status == SQLITE_OK) {
                return;
            }
            if ((status & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) {
                fail();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    [[noreturn]] void fail() const { throw WriteError(path_, sqlite3_errmsg(db_.get())); }

    void execute(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(db_.get());
            sqlite3_free(message);
            throw WriteError(path_, text);
        }
    }

    Statement prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            fail();
        }
        return Statement(statement);
    }

    void step(sqlite3_stmt* statement) {
        const int status = sqlite3_step(statement);
        if (status != SQLITE_DONE && status != SQLITE_ROW) {
            fail();
        }
    }

    void bindAndStep(const std::string& sql, const std::vector<std::string>& values) {
        Statement statement = prepare(sql);
        for (std::size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_text(statement.get(), static_cast<int>(i) + 1, values[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        }
        step(statement.get());
    }

    std::optional<LedgerEntry> findOne(const std::string& where, const std::string& value) {
        connect();
        Statement statement = prepare(
            "SELECT content_hash, size, first_path, coalesce(type, -1), records, loaded_at, "
            "status, reason FROM tallyscope_files WHERE " +
            where + " ORDER BY loaded_at DESC LIMIT 1");
        sqlite3_bind_text(statement.get(), 1, value.c_str(), -1, SQLITE_TRANSIENT);
        const int status = sqlite3_step(statement.get());
        if (status == SQLITE_DONE) {
            return std::nullopt;
        }
        if (status != SQLITE_ROW) {
            fail();
        }
        sqlite3_stmt* s = statement.get();
        auto text = [&](int column) {
            const auto* t = sqlite3_column_text(s, column);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        LedgerEntry entry;
        entry.sha256 = text(0);
        entry.size = static_cast<std::uint64_t>(sqlite3_column_int64(s, 1));
        entry.firstPath = text(2);
        entry.entry = sqlite3_column_int(s, 3);
        entry.records = static_cast<std::uint64_t>(sqlite3_column_int64(s, 4));
        entry.loadedAt = text(5);
        entry.status =
            text(6) == "loaded" ? LedgerEntry::Status::Loaded : LedgerEntry::Status::Rejected;
        entry.reason = text(7);
        return entry;
    }

    void ensureTable(const RecordColumns& columns) {
        if (tablesMade_.count(columns.table)) {
            return;
        }
        std::string sql = "CREATE TABLE IF NOT EXISTS " + quotedSqlIdentifier(columns.table) + " (";
        for (std::size_t c = 0; c < columns.names.size(); ++c) {
            const bool number = c >= columns.titleCount && columns.names[c] != "source_file";
            sql += (c ? ", " : "") + quotedSqlIdentifier(columns.names[c]) +
                   (number ? " INTEGER" : " TEXT");
        }
        execute(sql + ")");
        // The ledger keeps each file once; this index (not unique: two files may hold the same
        // record) lets decode --append find the records in the table as its own.
        execute("CREATE INDEX IF NOT EXISTS " +
                quotedSqlIdentifier(contentKeyName(columns.table, RecordHashKind::Xxh3)) + " ON " +
                quotedSqlIdentifier(columns.table) + " (file_offset, record_hash)");
        tablesMade_.insert(columns.table);
    }

    void ensureCallTable() {
        if (tablesMade_.count(kCallTable)) {
            return;
        }
        std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + kCallTable + " (";
        for (const CallColumn& column : callTableColumns()) {
            static constexpr const char* kTypes[] = {"TEXT", "INTEGER", "REAL", "TEXT", "INTEGER"};
            sql += (sql.back() == '(' ? "" : ", ") + quotedSqlIdentifier(column.name) + " " +
                   kTypes[static_cast<int>(column.type)];
        }
        execute(sql + ")");
        tablesMade_.insert(kCallTable);
    }

    // Typed values: integers and reals as numbers, answered as 0 or 1, empty ones NULL.
    void insertCalls(const CallFeed& calls, const std::string& path) {
        const std::vector<CallColumn>& columns = callTableColumns();
        std::string sql = std::string("INSERT INTO ") + kCallTable + " VALUES (";
        for (std::size_t c = 0; c < columns.size(); ++c) {
            sql += c == 0 ? "?" : ", ?";
        }
        Statement insert = prepare(sql + ")");
        sqlite3_stmt* s = insert.get();
        Row row;
        calls([&](const Call& call) {
            callCells(call, path, row);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const std::string_view cell = row.cell(c);
                const int at = static_cast<int>(c) + 1;
                const CallColumnType type = columns[c].type;
                if (cell.empty() && type != CallColumnType::Text) {
                    sqlite3_bind_null(s, at);
                } else if (type == CallColumnType::Integer) {
                    sqlite3_bind_int64(s, at, std::stoll(std::string(cell)));
                } else if (type == CallColumnType::Real) {
                    sqlite3_bind_double(s, at, std::stod(std::string(cell)));
                } else if (type == CallColumnType::Boolean) {
                    sqlite3_bind_int(s, at, cell == "true");
                } else {
                    sqlite3_bind_text(s, at, cell.data(), static_cast<int>(cell.size()),
                                      SQLITE_TRANSIENT);
                }
            }
            step(s);
            sqlite3_reset(s);
        });
    }

    // Every row: the ledger keeps each file once, and two files may hold the same record.
    std::uint64_t insertRows(const RecordColumns& columns, RowSource& rows) {
        SqliteRowInserter inserter(db_.get(), columns.table, columns.names.size(),
                                   RecordHashKind::Xxh3, RepeatedRecords::Kept, path_);
        return inserter.insertAll(rows).added;
    }

    std::string path_;
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    std::unique_ptr<WalCheckpointer> checkpointer_;
    std::int64_t logPages_ = 0;  // in the log after the last commit
    std::int64_t pageSize_ = 0;
    std::set<std::string> tablesMade_;
};

}  // namespace

std::unique_ptr<IngestTarget> makeSqliteTarget(const std::string& path) {
    return std::make_unique<SqliteTarget>(path);
}

}  // namespace tallyscope
