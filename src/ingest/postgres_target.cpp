/*
 * Keeps one libpq connection and loads each file over it in a single transaction. commitFile
 * connects if needed, locks the file's digest, looks it up in the ledger, creates missing tables,
 * removes what a replaced file left, streams the rows and calls through COPY, and writes the
 * ledger row last. A failed libpq call ends in failed(), which throws TargetUnavailable when the
 * connection is lost and WriteError otherwise; commitFile then undoes the transaction and passes
 * the exception on. The set of tables already made spares later files the CREATE statements and is
 * emptied after a failure.
 */
#include "ingest/postgres_target.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>
#include <set>

#include "export/column_names.h"
#include "export/sql_identifier.h"
#include "export/sqlite_export.h"
#include "formatters/gbk.h"
#include "ingest/copy_text.h"
#include "ingest/record_columns.h"
#include "reader/catalogue.h"

namespace tallyscope {
namespace {

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
// A PGresult outlives the call that returned it, and even its connection, until PQclear; owning it
// here frees it on the throwing paths too.
struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// The advisory lock key of a digest: its first 16 hex digits as a signed 64-bit number.
std::string lockKey(const std::string& sha256) {
    // The server's lock key is a signed bigint, so the upper half of the range wraps to negative:
    // "00000000000000ff" gives 255, "ffffffffffffffff" gives -1. Digests that share these 16
    // digits merely wait for each other.
    return std::to_string(
        static_cast<std::int64_t>(std::stoull(sha256.substr(0, 16), nullptr, 16)));
}

// Taken while tables are created, so that loaders starting together do not race to create one.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7366014512436937728)";

// The connection carries one transaction and one COPY at a time, so an object must not be used by
// two threads at once.
class PostgresTarget : public IngestTarget {
  public:
    explicit PostgresTarget(std::string connection) : connection_(std::move(connection)) {}

    std::string describe() const override {
        const std::string shown = redactedConnection(connection_);
        return shown.empty() ? "postgresql: (PG* environment)" : "postgresql: " + shown;
    }

    void connect() override {
        // PQstatus reports the state libpq last saw, without asking the server: a connection
        // dropped since then passes here and fails at the next statement.
        if (db_ && PQstatus(db_.get()) == CONNECTION_OK) {
            return;
        }
        db_.reset(PQconnectdb(connection_.c_str()));
        if (!db_ || PQstatus(db_.get()) != CONNECTION_OK) {
            // libpq returns a connection object even when connecting failed, and its error text
            // belongs to that object, so the text is copied before reset() frees it.
            const std::string reason = db_ ? trimmed(PQerrorMessage(db_.get())) : "out of memory";
            db_.reset();
            throw TargetUnavailable("cannot connect to " + describe() + ": " + reason);
        }
        run("SET client_encoding = 'UTF8'");
        // Not a NOTICE on standard error for each table that exists already, at every connect.
        run("SET client_min_messages = warning");
        // The schema lock lasts until its transaction ends. Without BEGIN each statement would be
        // its own transaction, and the lock would be gone before the first CREATE.
        run("BEGIN");
        run(kSchemaLock);
        run("CREATE TABLE IF NOT EXISTS tallyscope_files (content_hash TEXT PRIMARY KEY, "
            "size BIGINT NOT NULL, first_path TEXT NOT NULL, type INTEGER, "
            "records BIGINT NOT NULL, loaded_at TIMESTAMPTZ NOT NULL, status TEXT NOT NULL, "
            "reason TEXT NOT NULL DEFAULT '')");
        run("CREATE INDEX IF NOT EXISTS tallyscope_files_path ON tallyscope_files (first_path)");
        run("COMMIT");
    }

    std::optional<LedgerEntry> findByDigest(const std::string& sha256) override {
        return findOne("content_hash = $1", sha256);
    }
    std::optional<LedgerEntry> findByPath(const std::string& path) override {
        return findOne("first_path = $1", path);
    }

    Outcome commitFile(LedgerEntry& entry, const std::vector<std::string>& titles, RowSource* rows,
                       const LedgerEntry* replaces, const CallFeed* calls) override {
        // Outside the try block: when connecting fails there is no transaction to roll back yet.
        connect();
        try {
            run("BEGIN");
            // Locks before looking: a second loader of the same content waits here until the first
            // one's transaction ends. Its lookup then runs as a new statement, which under the
            // server's default isolation sees the row just committed.
            run("SELECT pg_advisory_xact_lock(" + lockKey(entry.sha256) + ")");
            if (findByDigest(entry.sha256)) {
                run("ROLLBACK");
                return Outcome::AlreadyThere;
            }
            const RecordColumns columns = rows ? recordColumns(titles, *rows) : RecordColumns{};
            if (rows) {
                ensureTable(columns);
            }
            if (calls) {
                ensureCallTable();
            }
            // Removal comes before loading, since a changed file can keep its path: deleting by
            // path afterwards would take the new rows as well.
            if (replaces) {
                if (rows) {
                    execute("DELETE FROM " + quotedSqlIdentifier(columns.table) +
                                " WHERE source_file = $1",
                            {replaces->firstPath});
                }
                if (calls) {
                    execute(std::string("DELETE FROM ") + kCallTable + " WHERE file = $1",
                            {utf8(replaces->firstPath)});
                }
                execute("DELETE FROM tallyscope_files WHERE content_hash = $1", {replaces->sha256});
            }
            // The count is known only once the rows have been streamed, so the ledger row, which
            // carries it, has to follow. Without rows it is 0.
            entry.records = rows ? copyRows(columns, *rows) : 0;
            if (calls) {
                copyCalls(*calls, utf8(entry.firstPath));
            }
            entry.loadedAt = ledgerTimeNow();
            // The values go by position and must keep the column order of the CREATE TABLE in
            // connect(). A negative entry is stored as a NULL type, which findOne reads back as
            // -1.
            execute("INSERT INTO tallyscope_files VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                    {entry.sha256, std::to_string(entry.size), utf8(entry.firstPath),
                     entry.entry < 0 ? std::optional<std::string>{}
                                     : std::optional<std::string>{std::to_string(entry.entry)},
                     std::to_string(entry.records), entry.loadedAt,
                     entry.status == LedgerEntry::Status::Loaded ? "loaded" : "rejected",
                     entry.reason});
            run("COMMIT");
            return Outcome::Committed;
        } catch (...) {
            tablesMade_.clear();  // the tables made in the transaction are gone with it
            // A connection that failed mid-transaction rolls back on the server; one that is
            // still up is told to.
            if (db_ && PQstatus(db_.get()) == CONNECTION_OK) {
                Result(PQexec(db_.get(), "ROLLBACK"));
            } else {
                // Dropping the dead connection makes the next connect() open a new one.
                db_.reset();
            }
            throw;
        }
    }

  private:
    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    }
    static std::string utf8(std::string_view fileName) {
        std::string text;
        appendFileNameAsUtf8(fileName, text);
        return text;
    }

    // Call it right after the failing libpq call, as PQerrorMessage describes only the latest
    // operation. The connection's state decides whether a caller sees an error worth retrying.
    [[noreturn]] void failed(const std::string& what) {
        const std::string reason = trimmed(PQerrorMessage(db_.get()));
        if (PQstatus(db_.get()) != CONNECTION_OK) {
            throw TargetUnavailable(describe() + " went away (" + what + "): " + reason);
        }
        throw WriteError(describe(), what + ": " + reason);
    }

    // A null result, which libpq gives when it is out of memory or cannot send the command, counts
    // as a failure too.
    void check(const Result& result, ExecStatusType wanted, const std::string& what) {
        if (!result || PQresultStatus(result.get()) != wanted) {
            failed(what);
        }
    }

    // A statement whose rows, if any, are not needed.
    void run(const std::string& sql) {
        // The SELECT that takes an advisory lock returns a row and so ends as TUPLES_OK; the other
        // statements end as COMMAND_OK. Errors are labelled with the first word, such as "CREATE",
        // or the whole text when it has no space, as "BEGIN".
        Result result(PQexec(db_.get(), sql.c_str()));
        if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
            return;
        }
        check(result, PGRES_COMMAND_OK, sql.substr(0, sql.find(' ')));
    }

    // Sends the values apart from the SQL, as text whose types the server infers: "12" becomes a
    // BIGINT where the column is one. An empty optional becomes a null pointer, which libpq sends
    // as NULL. The pointers refer into `values`, which must stay unchanged until the call returns.
    Result execute(const std::string& sql, const std::vector<std::optional<std::string>>& values,
                   ExecStatusType wanted = PGRES_COMMAND_OK) {
        std::vector<const char*> pointers;
        for (const auto& value : values) {
            pointers.push_back(value ? value->c_str() : nullptr);
        }
        Result result(PQexecParams(db_.get(), sql.c_str(), static_cast<int>(pointers.size()),
                                   nullptr, pointers.data(), nullptr, nullptr, 0));
        check(result, wanted, sql.substr(0, sql.find(' ')));
        return result;
    }

    // `where` is pasted into the SQL, so it must be fixed text with a single $1; the value itself
    // travels as a parameter.
    std::optional<LedgerEntry> findOne(const std::string& where, const std::string& value) {
        connect();
        // The time is rendered in UTC, in the form "2026-12-25T05:30:00Z", whatever the session's
        // time zone. No match is still TUPLES_OK, with zero rows.
        const Result result = execute(
            "SELECT content_hash, size, first_path, coalesce(type, -1), records, "
            "to_char(loaded_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), status, "
            "reason FROM tallyscope_files WHERE " +
                where + " ORDER BY loaded_at DESC LIMIT 1",
            {value}, PGRES_TUPLES_OK);
        if (PQntuples(result.get()) == 0) {
            return std::nullopt;
        }
        auto text = [&](int column) { return std::string(PQgetvalue(result.get(), 0, column)); };
        LedgerEntry entry;
        entry.sha256 = text(0);
        entry.size = std::stoull(text(1));
        entry.firstPath = text(2);
        entry.entry = std::stoi(text(3));
        entry.records = std::stoull(text(4));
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
        // Held until commitFile's transaction ends, so another loader that connects or needs a new
        // table waits until this file is done.
        run(kSchemaLock);
        std::string sql = "CREATE TABLE IF NOT EXISTS " + quotedSqlIdentifier(columns.table) + " (";
        for (std::size_t c = 0; c < columns.names.size(); ++c) {
            // With two titles, columns 0 and 1 are TEXT, then source_file is TEXT and
            // record_number, file_offset and record_hash are BIGINT.
            sql +=
                (c ? ", " : "") + quotedSqlIdentifier(columns.names[c]) +
                (c < columns.titleCount || columns.names[c] == "source_file" ? " TEXT" : " BIGINT");
        }
        run(sql + ")");
        tablesMade_.insert(columns.table);
    }

    void ensureCallTable() {
        if (tablesMade_.count(kCallTable)) {
            return;
        }
        run(kSchemaLock);
        std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + kCallTable + " (";
        for (const CallColumn& column : callTableColumns()) {
            // Indexed by the numeric value of the column's type, so the order here must match that
            // enum.
            static constexpr const char* kTypes[] = {"TEXT", "BIGINT", "DOUBLE PRECISION",
                                                     "TIMESTAMP", "BOOLEAN"};
            sql += (sql.back() == '(' ? "" : ", ") + quotedSqlIdentifier(column.name) + " " +
                   kTypes[static_cast<int>(column.type)];
        }
        run(sql + ")");
        tablesMade_.insert(kCallTable);
    }

    // The calls as COPY text, an empty typed value as NULL.
    void copyCalls(const CallFeed& calls, const std::string& path) {
        Result started(
            PQexec(db_.get(), (std::string("COPY ") + kCallTable + " FROM STDIN").c_str()));
        check(started, PGRES_COPY_IN, "COPY");
        CopyText text(0);
        Row row;
        calls([&](const Call& call) {
            callCells(call, path, row);
            text.addTypedRow(row, callTableColumns());
            if (text.size() >= (256 << 10)) {
                send(text);
            }
        });
        send(text);
        // A null message ends the COPY normally. The server may report a bad row only in the
        // result read next, so success is not known before that check.
        if (PQputCopyEnd(db_.get(), nullptr) != 1) {
            failed("COPY");
        }
        Result finished(PQgetResult(db_.get()));
        check(finished, PGRES_COMMAND_OK, "COPY");
        // libpq considers a command finished only once PQgetResult has returned null.
        while (Result(PQgetResult(db_.get()))) {
        }
    }

    // COPY in text format, a few hundred kilobytes a message.
    std::uint64_t copyRows(const RecordColumns& columns, RowSource& rows) {
        // No column list is given, so each line must supply the cells in the table's column order:
        // the titles, then the origin.
        Result started(PQexec(
            db_.get(), ("COPY " + quotedSqlIdentifier(columns.table) + " FROM STDIN").c_str()));
        check(started, PGRES_COPY_IN, "COPY");
        CopyText text(columns.titleCount);
        Row row;
        std::uint64_t count = 0;
        while (rows.next(row)) {
            text.addRow(row, rows.origin());
            ++count;
            // Tested after whole rows, so a message holds at least 262144 bytes, except the last,
            // which takes the remainder.
            if (text.size() >= (256 << 10)) {
                send(text);
            }
        }
        send(text);
        if (PQputCopyEnd(db_.get(), nullptr) != 1) {
            failed("COPY");
        }
        Result finished(PQgetResult(db_.get()));
        check(finished, PGRES_COMMAND_OK, "COPY");
        while (Result(PQgetResult(db_.get()))) {
        }
        return count;
    }

    // Also called with an empty buffer at the end of a COPY; then nothing is sent.
    void send(CopyText& text) {
        if (text.size() > 0 &&
            PQputCopyData(db_.get(), text.data(), static_cast<int>(text.size())) != 1) {
            failed("COPY");
        }
        text.clear();
    }

    std::string connection_;
    std::unique_ptr<PGconn, ConnectionCloser> db_;
    // Tables known to exist, by unquoted name. Forgetting one costs only a repeated CREATE TABLE
    // IF NOT EXISTS.
    std::set<std::string> tablesMade_;
};

}  // namespace

std::unique_ptr<IngestTarget> makePostgresTarget(const std::string& connection) {
    return std::make_unique<PostgresTarget>(connection);
}

std::string redactedConnection(const std::string& connection) {
    if (connection.empty()) {
        return "";
    }
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    // The text is not echoed when it cannot be parsed, since a password in it could not be found
    // and left out.
    if (!options) {
        PQfreemem(error);
        return "(a connection text libpq cannot read)";
    }
    std::string shown;
    // The array ends at a null keyword and also lists settings the text did not give, whose value
    // is null.
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val || !*option->val || std::strcmp(option->keyword, "password") == 0) {
            continue;
        }
        shown += (shown.empty() ? "" : " ") + std::string(option->keyword) + "=" + option->val;
    }
    PQconninfoFree(options);
    return shown;
}

}  // namespace tallyscope
