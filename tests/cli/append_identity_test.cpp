// An SQLite table holds each record once, however the file holding it is named: a record is
// known by its bytes and its offset in the file, not by the path it was read by.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "export/sqlite_export.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;
using test::TempDir;

constexpr std::size_t kSunRecord = 559;  // type 1: fixed-size records, no header

// Builds zero-filled records laid end to end that differ only in the mark at offset 2. Equal marks
// give equal records, so sunFile(5) begins with the bytes of sunFile(3), while sunFile(2, 9) has
// marks 9 and 10 and shares no record with either.
ByteVector sunFile(int records, int firstMark = 0) {
    ByteVector file(kSunRecord * records, 0);
    for (int r = 0; r < records; ++r) {
        test::put(file, r * kSunRecord + 2, {0x01, firstMark + r});
    }
    return file;
}

// Asks the exporter for the name, so the queries here follow its naming rule instead of repeating
// it.
std::string tableName() {
    return sqliteTableName(&test::entry(1));
}

// Runs `sql` on the database and returns the first column of each row, joined by "\n".
std::string query(const std::string& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a missing database fails here instead of being created empty and
    // queried.
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Compiles only the first statement in the text, so a query passed in must be a single
    // statement.
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    std::string rows;
    int status;
    // A statement that failed to compile stays null, and the check then skips the loop and returns
    // no rows.
    while (statement && (status = sqlite3_step(statement)) == SQLITE_ROW) {
        // SQL NULL comes back as a null pointer and is written as "NULL". The text belongs to
        // SQLite and lasts only until the next step, so it is copied into the result at once.
        const auto* text = sqlite3_column_text(statement, 0);
        rows += std::string(text ? reinterpret_cast<const char*>(text) : "NULL") + "\n";
    }
    // Must come before the close: sqlite3_close refuses to close a connection that still has an
    // open statement.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

std::string summaryOf(const test::CommandResult& result) {
    // Drops the first line of the error output and keeps the rest, which the tests compare whole.
    // With no newline, npos + 1 wraps to 0 and the full text is returned, so a failed comparison
    // shows it.
    return result.err.substr(result.err.find('\n') + 1);
}

TEST(AppendIdentity, ARecordIsStoredOnceWhateverThePathSays) {
    TempDir dir;
    const std::string file = dir.write("s1.bill", sunFile(3));
    std::filesystem::create_symlink(file, dir.file("link.bill"));
    // The folder has to exist for the spelling "sub/../s1.bill" to resolve.
    std::filesystem::create_directory(dir.file("sub"));
    const std::string db = dir.file("calls.db");
    const std::vector<std::string> spellings = {file, dir.path() + "/./s1.bill",
                                                dir.path() + "/sub/../s1.bill",
                                                dir.path() + "//s1.bill", dir.file("link.bill")};
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        const auto result = runCli({"decode", "-t1", "--append", "-o", db, spellings[i]});
        ASSERT_EQ(result.status, 0) << result.err;
        // The first run starts without a database and adds all three records; the four later
        // spellings must find them there.
        EXPECT_EQ(summaryOf(result), i == 0 ? "3 records added, 0 already present\n"
                                            : "0 records added, 3 already present\n")
            << spellings[i];
    }
    // Moved into an archive folder, it is still the same file.
    std::filesystem::create_directory(dir.file("archive"));
    // Done after the loop, because the rename leaves link.bill pointing at a file that is gone.
    std::filesystem::rename(file, dir.file("archive/s1.bill"));
    const auto moved = runCli({"decode", "-t1", "--append", "-o", db, dir.file("archive/s1.bill")});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(summaryOf(moved), "0 records added, 3 already present\n");
    // The rows keep the path the records were first stored from, for display.
    EXPECT_EQ(query(db, "SELECT source_file FROM " + tableName() + " ORDER BY rowid"),
              file + "\n" + file + "\n" + file + "\n");
}

TEST(AppendIdentity, AFreshDatabaseStoresAFileNamedTwiceOnce) {
    TempDir dir;
    const std::string file = dir.write("s1.bill", sunFile(3));
    const std::string copy = dir.write("copy.bill", sunFile(3));
    const std::string grown = dir.write("grown.bill", sunFile(5));  // the same three, then two
    for (const std::string& target : {dir.file("fresh.db"), dir.file("appended.db")}) {
        std::vector<std::string> args = {
            "decode", "-t1", "-o", target, file, dir.path() + "/./s1.bill", copy, grown};
        if (target == dir.file("appended.db")) {
            // Position 2 is just after "-t1", so "-o" and its target stay next to each other.
            args.insert(args.begin() + 2, "--append");
        }
        const auto result = runCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // The inputs hold 3 + 3 + 3 + 5 = 14 records. The first file adds 3 and the last two of
        // grown.bill add 2; the other 9 repeat the same bytes at the same offsets.
        EXPECT_EQ(summaryOf(result), "5 records added, 9 already present\n") << target;
        EXPECT_EQ(query(target, "SELECT count(*) FROM " + tableName()), "5\n");
    }
}

// The FNV-1a hash that databases written before content identity hold in record_hash.
std::int64_t fnv1a(const ByteVector& bytes, std::size_t begin, std::size_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = begin; i < begin + size; ++i) {
        // The byte is mixed in before the multiplication; the other order would be FNV-1 and give
        // different values. The product wraps modulo 2^64, as the hash requires.
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    // SQLite integers are signed 64-bit, so the same bits are stored as a signed value, which may
    // be negative.
    return static_cast<std::int64_t>(hash);
}

// A database as converters before content identity wrote it: the key held the path, and a file
// appended by two spellings was stored twice.
std::string legacyDatabase(const TempDir& dir, const ByteVector& file, const std::string& path,
                           bool storedTwice) {
    const std::string db = dir.file("legacy.db");
    // This decode serves only to get a table with the exporter's columns; its CREATE statement is
    // copied from sqlite_master below and its rows are not used.
    const auto made = runCli({"decode", "-t1", "-o", dir.file("columns.db"), path});
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string create = query(
        dir.file("columns.db"), "SELECT sql FROM sqlite_master WHERE name = '" + tableName() + "'");
    const std::string table = tableName();
    std::string sql = create + "; CREATE UNIQUE INDEX " + table + "_record ON " + table +
                      " (source_file, file_offset, record_hash);";
    // The second pass puts "./" before the path. That changes source_file, so the unique index on
    // path, offset and hash accepts the same records again.
    for (int copy = 0; copy < (storedTwice ? 2 : 1); ++copy) {
        // Steps through whole records: a three-record file gives offsets 0, 559 and 1118, with
        // record numbers 1 to 3.
        for (std::size_t r = 0; r * kSunRecord < file.size(); ++r) {
            sql += "INSERT INTO " + table + " (source_file, record_number, file_offset, " +
                   "record_hash) VALUES ('" + (copy ? "./" : "") + path + "', " +
                   std::to_string(r + 1) + ", " + std::to_string(r * kSunRecord) + ", " +
                   std::to_string(fnv1a(file, r * kSunRecord, kSunRecord)) + ");";
        }
    }
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    // Unlike the prepare call in query, sqlite3_exec runs all the statements in the text, one
    // after another.
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    sqlite3_close(handle);
    return db;
}

TEST(AppendIdentity, DatabasesKeyedByPathAreReadByContent) {
    for (const bool storedTwice : {false, true}) {
        TempDir dir;
        const ByteVector bytes = sunFile(3);
        const std::string file = dir.write("s1.bill", bytes);
        const std::string db = legacyDatabase(dir, bytes, file, storedTwice);
        const std::string rowsBefore = storedTwice ? "6\n" : "3\n";
        ASSERT_EQ(query(db, "SELECT count(*) FROM " + tableName()), rowsBefore);
        // This spelling equals neither path stored in the old rows, so only the content can match
        // them. Three are reported present even when six rows are stored, since the count is of
        // input records.
        const auto again = runCli({"decode", "-t1", "--append", "-o", db, dir.file("./s1.bill")});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(summaryOf(again), "0 records added, 3 already present\n");
        // Marks 9 and 10 differ from the stored 0 to 2, so these records are new although their
        // offsets, 0 and 559, are already in use.
        const std::string other = dir.write("other.bill", sunFile(2, 9));
        const auto more = runCli({"decode", "-t1", "--append", "-o", db, other, other});
        ASSERT_EQ(more.status, 0) << more.err;
        EXPECT_EQ(summaryOf(more), "2 records added, 2 already present\n");
        // Only the two new rows are added, to 3 or to 6: rows that were stored twice are neither
        // merged nor removed.
        EXPECT_EQ(query(db, "SELECT count(*) FROM " + tableName()), storedTwice ? "8\n" : "5\n");
    }
}

}  // namespace
}  // namespace tallyscope
