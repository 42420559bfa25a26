// SQLite databases as the converter loads them: rows that span many insert statements keep their
// cells and origins, and a converter killed at any moment leaves a database either as it was or
// complete, never half written or damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <sstream>
#include <thread>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

const std::string kTable = "halvex_cx1_tolvane_ama";  // entry 13's table

// The rows of `sql`, each row's columns joined by '|'; "error: ..." when it fails.
std::vector<std::string> query(const std::string& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(handle));
    }
    int status = SQLITE_DONE;
    while (statement && (status = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto* text = sqlite3_column_text(statement, c);
            row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
    }
    if (status != SQLITE_DONE) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(handle));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

std::string writeSample(const TempDir& dir, const std::string& name, std::size_t records,
                        std::uint32_t seed) {
    return dir.write(name, samples::sampleFile(test::entry(13), records, seed, test::context()));
}

std::vector<std::string> csvLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// 77 and 45 records: neither a whole number of statements, and the first file named twice.
TEST(SqliteLoad, RowsAcrossStatementsKeepTheirCellsAndOrigins) {
    TempDir dir;
    const std::string a = writeSample(dir, "a.bill", 77, 3);
    const std::string b = writeSample(dir, "b.bill", 45, 4);
    const std::string db = dir.file("calls.sqlite");
    const auto written = runCli({"decode", "-t", "13", "-o", db, a, a, b});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.err.find("122 records added, 77 already present"), std::string::npos)
        << written.err;

    const auto csv = runCli({"decode", "-t", "13", "-o", dir.file("calls.csv"), a, b});
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<std::string> expected = csvLines(test::readFile(dir.file("calls.csv")));
    ASSERT_EQ(expected.size(), 123u);  // the titles and 122 rows
    const CatalogueEntry& entry = test::entry(13);
    std::string cells;
    for (std::size_t c = 0; c < entry.titles.size(); ++c) {
        cells += std::string(c ? " || ',' || " : "") + "\"" + entry.titles[c] + "\"";
    }
    const auto rows =
        query(db, "SELECT " + cells + ", source_file, record_number, file_offset FROM " + kTable +
                      " ORDER BY rowid");
    ASSERT_EQ(rows.size(), 122u) << rows.front();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool first = r < 77;
        const std::size_t number = first ? r + 1 : r - 76;
        const std::string origin =
            (first ? a : b) + "|" + std::to_string(number) + "|" +
            std::to_string(entry.headerSize + (number - 1) * entry.recordSize);
        EXPECT_EQ(rows[r], expected[r + 1] + "|" + origin) << "row " << r;
    }

    const auto again = runCli({"decode", "-t", "13", "--append", "-o", db, b, a});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("0 records added, 122 already present"), std::string::npos)
        << again.err;
    EXPECT_EQ(query(db, "SELECT count(*) FROM " + kTable), std::vector<std::string>{"122"});
}

// The rows short of a whole statement (32 rows) at the end, from several files, each name its
// own file.
TEST(SqliteLoad, TheLastRowsFromSeveralFilesKeepTheirOwnFile) {
    for (const std::vector<std::size_t>& counts :
         std::vector<std::vector<std::size_t>>{{40, 7}, {20, 5, 3}}) {
        TempDir dir;
        const std::string db = dir.file("calls.sqlite");
        std::vector<std::string> args = {"decode", "-t", "13", "-o", db};
        std::vector<std::string> expected;
        for (std::size_t f = 0; f < counts.size(); ++f) {
            args.push_back(writeSample(dir, "f" + std::to_string(f) + ".bill", counts[f],
                                       static_cast<std::uint32_t>(f + 7)));
            expected.push_back(args.back() + "|" + std::to_string(counts[f]));
        }
        const auto written = runCli(args);
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(query(db, "SELECT source_file, count(*) FROM " + kTable +
                                " GROUP BY source_file ORDER BY min(rowid)"),
                  expected);
        EXPECT_EQ(query(db, "SELECT count(*) FROM " + kTable +
                                " WHERE record_number <> (SELECT count(*) FROM " + kTable +
                                " AS o WHERE o.source_file = " + kTable +
                                ".source_file AND o.rowid <= " + kTable + ".rowid)"),
                  std::vector<std::string>{"0"});
    }
}

// A file named twice into a new database is stored once, its rows in their order, whether the
// second copy's rows share a statement with the first copy's (20 records: 32 rows a statement)
// or come in statements and single rows after them (40 records).
TEST(SqliteLoad, AFileNamedTwiceIsStoredOnce) {
    for (const std::size_t records : {20u, 40u}) {
        TempDir dir;
        const std::string a = writeSample(dir, "a.bill", records, 5);
        const std::string db = dir.file("calls.sqlite");
        const auto written = runCli({"decode", "-t", "13", "-o", db, a, a});
        ASSERT_EQ(written.status, 0) << written.err;
        const std::string n = std::to_string(records);
        EXPECT_NE(written.err.find(n + " records added, " + n + " already present"),
                  std::string::npos)
            << written.err;
        std::vector<std::string> numbers;
        for (std::size_t r = 1; r <= records; ++r) {
            numbers.push_back(std::to_string(r));
        }
        EXPECT_EQ(query(db, "SELECT record_number FROM " + kTable + " ORDER BY rowid"), numbers);
        EXPECT_EQ(query(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
}

// Runs the converter to its end once, to learn how long a load takes here, then kills it at
// points spread over that time (with a random part) and looks at what is left.
class KilledLoad : public ::testing::Test {
  protected:
    static constexpr std::size_t kRecords = 25'000;

    void SetUp() override {
        big_ = writeSample(dir_, "big.bill", kRecords, 11);
        small_ = writeSample(dir_, "small.bill", 50, 12);
        const auto start = std::chrono::steady_clock::now();
        const auto full = runCli({"decode", "-t", "13", "-o", dir_.file("full.sqlite"), big_});
        ASSERT_EQ(full.status, 0) << full.err;
        duration_ = std::chrono::steady_clock::now() - start;
    }

    // A database of the small file's 50 records, as the run to kill finds it.
    void startingDatabase(const std::string& db) {
        std::remove(db.c_str());
        ASSERT_EQ(runCli({"decode", "-t", "13", "-o", db, small_}).status, 0);
    }

    // Starts `args` and kills it after `fraction` of a whole run's time.
    void killPartway(const std::vector<std::string>& args, double fraction) {
        test::CliProcess process(args);
        std::this_thread::sleep_for(duration_ * fraction);
        process.signal(SIGKILL);
        process.wait();
    }

    // The table's row count after an integrity check, or what went wrong.
    static std::string checkedCount(const std::string& db) {
        const auto integrity = query(db, "PRAGMA integrity_check");
        if (integrity != std::vector<std::string>{"ok"}) {
            return "integrity: " + (integrity.empty() ? std::string() : integrity.front());
        }
        const auto count = query(db, "SELECT count(*) FROM " + kTable);
        return count.empty() ? "no count" : count.front();
    }

    std::vector<double> killPoints() {
        std::random_device device;
        const unsigned seed = device();
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> jitter(0.0, 0.15);
        std::vector<double> points;
        for (double point : {0.0, 0.2, 0.45, 0.7, 0.95}) {
            points.push_back(point + jitter(random));
        }
        seed_ = seed;
        return points;
    }

    TempDir dir_;
    std::string big_;
    std::string small_;
    unsigned seed_ = 0;
    std::chrono::duration<double> duration_{};
};

TEST_F(KilledLoad, AppendLeavesTheDatabaseAsItWasOrComplete) {
    const std::string db = dir_.file("append.sqlite");
    const std::string complete = std::to_string(50 + kRecords);
    for (double point : killPoints()) {
        SCOPED_TRACE("killed at " + std::to_string(point) + " of a run; seed " +
                     std::to_string(seed_));
        startingDatabase(db);
        killPartway({"decode", "-t", "13", "--append", "-o", db, big_}, point);
        const std::string count = checkedCount(db);
        EXPECT_TRUE(count == "50" || count == complete) << count;
        // A later append still works, and adds exactly what is missing.
        ASSERT_EQ(runCli({"decode", "-t", "13", "--append", "-o", db, big_}).status, 0);
        EXPECT_EQ(checkedCount(db), complete);
    }
}

TEST_F(KilledLoad, AFreshWriteLeavesTheFileAsItWasOrComplete) {
    const std::string db = dir_.file("fresh.sqlite");
    const std::string complete = std::to_string(kRecords);
    for (double point : killPoints()) {
        SCOPED_TRACE("killed at " + std::to_string(point) + " of a run; seed " +
                     std::to_string(seed_));
        startingDatabase(db);
        killPartway({"decode", "-t", "13", "-o", db, big_}, point);
        const std::string count = checkedCount(db);
        EXPECT_TRUE(count == "50" || count == complete) << count;
    }
}

}  // namespace
}  // namespace tallyscope
