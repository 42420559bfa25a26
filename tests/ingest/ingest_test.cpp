// ingest through the real binary: each file once into SQLite and PostgreSQL, whatever its name,
// however the loader is stopped, and only once it is finished.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "cli/run_program.h"
#include "ingest/postgres_server.h"
#include "support/test_support.h"

namespace tallyscope::test {
namespace {

using namespace std::chrono_literals;

// Generated AMA files (entry 13, 105-byte records) with these record counts.
std::vector<std::string> makeFiles(const TempDir& dir, const std::string& folder,
                                   const std::vector<int>& records, int seed = 1) {
    // An existing folder is no error here, so a test can add a second batch to the same folder
    // with another seed.
    std::filesystem::create_directories(dir.file(folder));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Seed and index both go into the name: seed 2 and index 0 give cdr2-0.bill, which lies
        // beside cdr1-0.bill without overwriting it.
        const std::string path =
            dir.file(folder + "/cdr" + std::to_string(seed) + "-" + std::to_string(i) + ".bill");
        // The generator's seed differs for each file (seed 2, third file: 202), as the loader must
        // not take two of them for one. EXPECT is used because ASSERT cannot be used in a function
        // that returns a value; a path is returned even when its file could not be made.
        EXPECT_EQ(runProgram({TALLYSCOPE_SAMPLES_PATH, "--type", "13", "--records",
                              std::to_string(records[i]), "--file", path, "--seed",
                              std::to_string(seed * 100 + static_cast<int>(i))},
                             "/dev/null"),
                  0);
        paths.push_back(path);
    }
    return paths;
}

// With `beside`, that database is attached as "other".
std::int64_t sqliteNumber(const std::string& database, const std::string& sql,
                          const std::string& beside = "") {
    sqlite3* db = nullptr;
    // Stays -1 when opening, attaching or preparing fails or no row comes back. No count is
    // negative, so a broken query cannot pass for an expected 0.
    std::int64_t value = -1;
    const std::string attach = "ATTACH '" + beside + "' AS other";
    // Read-only without the create flag: a database the loader failed to make is reported as -1
    // and not created by the check itself.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        (beside.empty() ||
         sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        // Must come before the close, since sqlite3_close refuses a connection that still has
        // statements. Finalizing the null left by a failed prepare does nothing.
        sqlite3_finalize(statement);
    }
    // Reached after a failed open too, because SQLite usually hands out a handle even then, and it
    // has to be released.
    sqlite3_close(db);
    return value;
}

// How a test reads the target's figures, whichever it is.
struct Target {
    // The value for --into: "sqlite:" with a path, or the server's URI.
    std::string into;
    // Runs one query and gives its single number, or -1 when it fails.
    std::function<std::int64_t(const std::string&)> number;
};

// Rows and distinct records (file, offset) in the AMA table, and ledger rows.
void expectExactlyOnce(const Target& target, std::int64_t records, std::int64_t files) {
    // The total alone could hide a lost record behind a doubled one: of 72 expected, one missing
    // and one stored twice still make 72 rows, but only 71 distinct pairs of file and offset.
    EXPECT_EQ(target.number("SELECT count(*) FROM halvex_cx1_tolvane_ama"), records);
    EXPECT_EQ(target.number("SELECT count(*) FROM (SELECT DISTINCT source_file, file_offset "
                            "FROM halvex_cx1_tolvane_ama) AS d"),
              records);
    EXPECT_EQ(target.number("SELECT count(*) FROM tallyscope_files WHERE status = 'loaded'"),
              files);
}

// Each TEST_P below runs once per target. GoogleTest builds a new fixture for each run, so every
// test starts with an empty folder and a database of its own; the tests reach it only through
// target_ and ingest().
class IngestTargets : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            // Only the path is chosen here; the loader makes the database. The lambda keeps its
            // own copy of the path, as the local one is gone when SetUp returns.
            const std::string path = dir_.file("calls.sqlite");
            target_ = {"sqlite:" + path,
                       [path](const std::string& sql) { return sqliteNumber(path, sql); }};
            return;
        }
        // Made only for this parameter, so the SQLite runs neither need nor start a server.
        server_ = std::make_unique<PostgresServer>();
        if (!server_->running()) {
            // Skipping in SetUp also keeps the test body from running, which matters because
            // target_ is still empty.
            GTEST_SKIP() << "no PostgreSQL server for this test: " << server_->problem();
        }
        target_ = {server_->uri(), [this](const std::string& sql) {
                       // psql's answer is text: "72" and a line end become 72, while an error
                       // message is no number and makes stoll throw. The failure then shows the
                       // query with what psql said.
                       const std::string out = server_->query(sql);
                       try {
                           return static_cast<std::int64_t>(std::stoll(out));
                       } catch (const std::exception&) {
                           ADD_FAILURE() << sql << ": " << out;
                           return std::int64_t{-1};
                       }
                   }};
    }
    CommandResult ingest(std::vector<std::string> args) {
        // The common arguments go in front, so a test passes just its own options and folders.
        args.insert(args.begin(), {"ingest", "--into", target_.into, "--settle", "0"});
        return runCli(args, options());
    }
    CliOptions options() const {
        CliOptions options;
        // The password travels in the environment, not in the URI. It is set for SQLite as well,
        // where it has no use.
        options.environment = {"PGPASSWORD=" + std::string(PostgresServer::kPassword)};
        return options;
    }

    TempDir dir_;
    std::unique_ptr<PostgresServer> server_;
    Target target_;
};

TEST_P(IngestTargets, EachFileOnceWhateverItsNameOrFolder) {
    // 40 + 25 + 7 = 72 records, the total expected after both runs.
    makeFiles(dir_, "in", {40, 25, 7});
    CommandResult first = ingest({dir_.file("in")});
    ASSERT_EQ(first.status, 0) << first.err;
    // No -t was given, so "as entry 13" also shows that the loader found the type by itself.
    EXPECT_NE(first.out.find("cdr1-0.bill: loaded 40 records as entry 13"), std::string::npos)
        << first.out;
    expectExactlyOnce(target_, 72, 3);

    // The same files again, under the same names, copied elsewhere and renamed, and by another
    // spelling of the folder.
    std::filesystem::create_directories(dir_.file("archive"));
    std::filesystem::copy_file(dir_.file("in/cdr1-0.bill"), dir_.file("archive/renamed.bill"));
    const CommandResult again =
        ingest({dir_.file("in"), dir_.file("archive"), dir_.path() + "/./in/"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("renamed.bill: skipped: loaded before as "), std::string::npos)
        << again.out;
    // The file of 40 records is offered three times in this run: by its old path, as a renamed
    // copy and through the respelled folder. None of them may load it again.
    EXPECT_EQ(again.out.find("loaded 40"), std::string::npos) << again.out;
    expectExactlyOnce(target_, 72, 3);
}

TEST_P(IngestTargets, RejectsWhatNoTypeFitsOnceAndGoesOn) {
    makeFiles(dir_, "in", {12});
    std::ofstream(dir_.file("in/notes.txt")) << "call me back\n";
    const CommandResult run = ingest({dir_.file("in")});
    // The exit status tells of the rejected file although the good one beside it was loaded, as
    // the 12 rows below show.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("notes.txt: rejected: "), std::string::npos) << run.out;
    expectExactlyOnce(target_, 12, 1);
    EXPECT_EQ(target_.number("SELECT count(*) FROM tallyscope_files WHERE status = 'rejected'"), 1);
    const CommandResult again = ingest({dir_.file("in")});
    EXPECT_NE(again.out.find("notes.txt: rejected before: "), std::string::npos) << again.out;
    // One loaded and one rejected file make two rows: the second run finds the rejection in the
    // ledger and adds no other.
    EXPECT_EQ(target_.number("SELECT count(*) FROM tallyscope_files"), 2);
}

TEST_P(IngestTargets, AFileThatGrewIsReportedAndReplacedOnlyWhenAsked) {
    const auto files = makeFiles(dir_, "in", {10});
    ASSERT_EQ(ingest({dir_.file("in")}).status, 0);
    // Three more records: the file's last three again (a 105-byte header, then the records).
    const std::string bytes = readFile(files[0]);
    // The record size is worked out from the file: with ten records of 105 bytes it is (1155 -
    // 105) / 10 = 105, and the last 315 bytes are the three to append.
    const std::size_t record = (bytes.size() - 105) / 10;
    const std::string more = bytes.substr(bytes.size() - 3 * record);
    std::ofstream(files[0], std::ios::app | std::ios::binary) << more;
    const CommandResult grew = ingest({"-t", "13", dir_.file("in")});
    // Without the option the growth is only reported: status 1, and the ten rows stay as they
    // were.
    EXPECT_EQ(grew.status, 1);
    EXPECT_NE(grew.out.find("grew after loading"), std::string::npos) << grew.out;
    expectExactlyOnce(target_, 10, 1);
    const CommandResult reloaded = ingest({"-t", "13", "--reload-changed", dir_.file("in")});
    EXPECT_EQ(reloaded.status, 0) << reloaded.out << reloaded.err;
    // 13 and not 23, so the reload takes the old ten rows out. The appended records repeat earlier
    // ones byte for byte but lie at new offsets, so they count as distinct.
    expectExactlyOnce(target_, 13, 1);
}

TEST_P(IngestTargets, KilledAtAnyMomentEachRecordEndsUpOnce) {
    // This first load leaves tables and a ledger of two files behind, so the killed runs also meet
    // files that are already done.
    makeFiles(dir_, "in", {30, 20});
    ASSERT_EQ(ingest({dir_.file("in")}).status, 0);
    // A bigger folder, loaded by runs killed after a random while, then a run to the end.
    makeFiles(dir_, "in", {3000, 2000, 4000, 1000, 2500, 3500}, 2);
    // A fixed seed gives the same pauses in each run of the test, from 0 to 149 ms, though what
    // the loader is doing at that moment still depends on the machine.
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 4; ++attempt) {
        CliProcess loader({"ingest", "--into", target_.into, "--settle", "0", dir_.file("in")},
                          options());
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
        // SIGKILL cannot be caught, so the loader gets no chance to tidy up; what it leaves must
        // be enough for the next run to go on from.
        loader.signal(SIGKILL);
        // The next loader starts only after this one is gone, so the test is about interruption
        // and not about loaders side by side.
        loader.wait();
    }
    const CommandResult last = ingest({dir_.file("in")});
    ASSERT_EQ(last.status, 0) << last.out << last.err;
    // The second batch holds 3000 + 2000 + 4000 + 1000 + 2500 + 3500 = 16000 records in six files;
    // the first adds 50 in two.
    expectExactlyOnce(target_, 50 + 16000, 8);
}

TEST_P(IngestTargets, LoadersRunningAtOnceLoadEachFileOnce) {
    // Each file twice in the folder, under two names, and three loaders started together.
    const auto files = makeFiles(dir_, "in", {3000, 1500, 2500, 800});
    // The copies make eight paths with four different contents, so a loader may also meet the same
    // content under another name while it is being loaded.
    for (const std::string& file : files) {
        std::filesystem::copy_file(file, file + ".copy");
    }
    std::vector<std::unique_ptr<CliProcess>> loaders;
    // All three are started before the first is waited for; waiting inside this loop would run
    // them one after another.
    for (int i = 0; i < 3; ++i) {
        loaders.push_back(
            std::make_unique<CliProcess>(std::vector<std::string>{"ingest", "--into", target_.into,
                                                                  "--settle", "0", dir_.file("in")},
                                         options()));
    }
    std::size_t loadedLines = 0;
    for (const auto& loader : loaders) {
        loader->wait();
        const CommandResult result = loader->result();
        // Losing a file to another loader is no error: each loader must end with status 0, even
        // one that loaded nothing.
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            // The comparison adds 0 or 1. Which loader gets which file is left open; only the sum
            // over the three outputs is fixed, at one line for each content.
            loadedLines += line.find(" records as entry 13") != std::string::npos;
        }
    }
    EXPECT_EQ(loadedLines, 4u);
    expectExactlyOnce(target_, 7800, 4);
}

TEST_P(IngestTargets, WatchingTakesAFileOnlyOnceItIsFinished) {
    // Made before the watcher starts, so that it has a folder to watch; the source files are kept
    // apart in "src".
    std::filesystem::create_directories(dir_.file("in"));
    const auto source = makeFiles(dir_, "src", {60, 9});
    CliProcess watcher({"ingest", "--into", target_.into, "--watch", "--settle", "1", "--rescan",
                        "1", dir_.file("in")},
                       options());
    // Written slowly: a record now and then, less than the settle time apart.
    const std::string bytes = readFile(source[0]);
    {
        std::ofstream slow(dir_.file("in/slow.bill"), std::ios::binary);
        // 60 records of 105 bytes and the header are 6405 bytes, so seven pieces go out over about
        // 2.8 seconds. Each is flushed, as otherwise the stream could hold it back and the file
        // would not be seen to grow.
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {
            slow << bytes.substr(at, 1000) << std::flush;
            std::this_thread::sleep_for(400ms);
        }
    }
    // Finished elsewhere and renamed in: taken at once.
    std::filesystem::copy_file(source[1], dir_.file("in/.part"));
    // A rename within one folder shows the complete file under its final name in a single step, so
    // no half-copied renamed.bill can ever be seen.
    std::filesystem::rename(dir_.file("in/.part"), dir_.file("in/renamed.bill"));
    // Waits for both files to reach the ledger, with at most 100 pauses of 100 ms. Running out is
    // not a failure here; the counts below decide.
    for (int i = 0; i < 100 && target_.number("SELECT count(*) FROM tallyscope_files") < 2; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    watcher.signal(SIGTERM);
    // True only if the watcher exited by itself on SIGTERM and was not ended by the signal.
    EXPECT_TRUE(WIFEXITED(watcher.wait()));
    const CommandResult result = watcher.result();
    EXPECT_EQ(result.status, 0) << result.err;
    expectExactlyOnce(target_, 69, 2);
    // Nothing about slow.bill may come after its line of 60 records, neither a second load nor a
    // report that it grew.
    EXPECT_EQ(result.out.find("slow.bill: loaded 60 records"), result.out.rfind("slow.bill"))
        << result.out;
}

TEST_P(IngestTargets, CallsGoIntoTheTypedCallsTableBesideTheRecords) {
    makeFiles(dir_, "in", {40, 25});
    const CommandResult run = ingest({"--calls", dir_.file("in")});
    ASSERT_EQ(run.status, 0) << run.err;
    expectExactlyOnce(target_, 65, 2);
    // The calls command's own table of the same files: starts and the total of durations.
    const CommandResult table = runCli(
        {"calls", "-t", "13", "--columns", "start,duration", "--no-header", dir_.file("in")});
    ASSERT_EQ(table.status, 0) << table.err;
    // The expected figures are added up from the command's text output, to be compared with the
    // same sums made in SQL.
    std::int64_t starts = 0;
    double seconds = 0;
    std::istringstream lines(table.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.find(',');
        // A comma at position 0 means an empty start, so ",12" adds nothing to starts but its
        // duration still counts.
        starts += comma > 0;
        // Ends before a carriage return if there is one; otherwise the length is larger than the
        // line and substr stops at its end.
        const std::string duration =
            line.substr(comma + 1, line.find_first_of("\r", comma) - comma - 1);
        // stod throws on empty text, so a missing duration counts as 0, just as SQL's sum() passes
        // over NULL.
        seconds += duration.empty() ? 0 : std::stod(duration);
    }
    EXPECT_EQ(target_.number("SELECT count(*) FROM calls"), 65);
    EXPECT_EQ(target_.number("SELECT count(*) FROM calls WHERE start IS NOT NULL"), starts);
    // Both totals are rounded to whole seconds, because sums of doubles added in another order may
    // differ in their last digits.
    EXPECT_EQ(target_.number("SELECT CAST(round(sum(duration)) AS BIGINT) FROM calls"),
              static_cast<std::int64_t>(std::llround(seconds)));
    // A NULL on either side makes the comparison NULL and drops the row from the count, so 65 also
    // means that every call has both values.
    EXPECT_EQ(target_.number("SELECT count(*) FROM calls WHERE answered = (duration > 0)"), 65);
}

// The parameter itself ends the test's name, as in ".../sqlite"; GoogleTest allows only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Ingest, IngestTargets, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(SqliteIngest, LoadersOpeningANewDatabaseTogetherAllSucceed) {
    // The first loaders of a new database race to set it up; none may give up on the lock.
    TempDir dir;
    makeFiles(dir, "in", {20});
    // Each round uses a new file name, so the six loaders meet a missing database eight times
    // over.
    for (int round = 0; round < 8; ++round) {
        const std::string database = dir.file("new" + std::to_string(round) + ".sqlite");
        std::vector<std::unique_ptr<CliProcess>> loaders;
        for (int i = 0; i < 6; ++i) {
            loaders.push_back(std::make_unique<CliProcess>(std::vector<std::string>{
                "ingest", "--into", "sqlite:" + database, "--settle", "0", dir.file("in")}));
        }
        for (const auto& loader : loaders) {
            loader->wait();
            const CommandResult result = loader->result();
            EXPECT_EQ(result.status, 0) << result.err;
        }
        // All six were offered the same file of 20 records, so one stores it and the others must
        // leave it.
        EXPECT_EQ(sqliteNumber(database, "SELECT count(*) FROM halvex_cx1_tolvane_ama"), 20);
    }
}

TEST(SqliteIngest, StoresTheRowsOfTheExportAndTakesDecodeAppend) {
    // 40 records: a whole statement of rows, then rows short of one. The same records at the
    // same offsets in two files (one the other's start) are stored for each. The files' logs
    // are copied into the database on a thread of the loader's own.
    TempDir dir;
    const auto files = makeFiles(dir, "in", {40, 7});
    const std::string start = dir.file("in/start.bill");
    const std::string bytes = readFile(files[0]);
    std::ofstream(start, std::ios::binary)
        << bytes.substr(0, 105 + 5 * ((bytes.size() - 105) / 40));
    const std::string database = dir.file("ingest.sqlite");
    const CommandResult run =
        runCli({"ingest", "--into", "sqlite:" + database, "--settle", "0", dir.file("in")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Every page copied from the log into the database, and the log removed as the run ends.
    EXPECT_FALSE(std::filesystem::exists(database + "-wal"));
    // The export keeps a record given twice once: the start file gets a database of its own.
    ASSERT_EQ(runCli({"decode", "-q", "-t", "13", "-f", "sqlite", "-o", dir.file("two.sqlite"),
                      files[0], files[1]})
                  .status,
              0);
    ASSERT_EQ(
        runCli({"decode", "-q", "-t", "13", "-f", "sqlite", "-o", dir.file("start.sqlite"), start})
            .status,
        0);
    const std::string table = "halvex_cx1_tolvane_ama";
    // 40 + 7 records from the generated files and 5 from the start file, which was cut after the
    // header and five records.
    EXPECT_EQ(sqliteNumber(database, "SELECT count(*) FROM " + table), 52);
    // "<>" picks the rows of the two whole files, "=" those of the start file, each compared with
    // the export made from the same files.
    for (const auto& [other, where] : std::vector<std::pair<std::string, std::string>>{
             {"two.sqlite", "<>"}, {"start.sqlite", "="}}) {
        const std::string ours =
            "SELECT * FROM main." + table + " WHERE source_file " + where + " '" + start + "'";
        const std::string theirs = "SELECT * FROM other." + table;
        // The difference is taken both ways, so 0 means that neither side has a row the other
        // lacks. Each EXCEPT sits in a SELECT of its own because SQLite works through compound
        // queries from left to right. EXCEPT ignores doubled rows; the count of 52 above covers
        // those.
        EXPECT_EQ(
            sqliteNumber(database,
                         "SELECT count(*) FROM (SELECT * FROM (" + ours + " EXCEPT " + theirs +
                             ") UNION ALL SELECT * FROM (" + theirs + " EXCEPT " + ours + "))",
                         dir.file(other)),
            0)
            << other;
    }
    // The page size is stored in the database file, so a new connection sees what the loader
    // chose; SQLite's own default is 4096.
    EXPECT_EQ(sqliteNumber(database, "PRAGMA page_size"), 16384);

    // decode --append finds the records as its own: a file loaded adds nothing, a new one its
    // records.
    const auto more = makeFiles(dir, "more", {9}, 3);
    const CommandResult append = runCli({"decode", "-q", "-t", "13", "-f", "sqlite", "--append",
                                         "-o", database, files[0], more[0]});
    ASSERT_EQ(append.status, 0) << append.err;
    // 52 + 9 = 61: the 40 records of the first file are already there and add nothing.
    EXPECT_EQ(sqliteNumber(database, "SELECT count(*) FROM " + table), 61);
    EXPECT_EQ(sqliteNumber(database, "SELECT count(*) FROM " + table + " WHERE source_file = '" +
                                         more[0] + "'"),
              9);
    // The check gives the single row "ok" for a sound database and one row per problem otherwise,
    // so no other row may appear after the append.
    EXPECT_EQ(
        sqliteNumber(database,
                     "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"),
        0);
}

// For tests that handle the server itself, changing its URI or stopping it. The server is a plain
// member, already started when SetUp looks at it.
class PostgresIngest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server_.running()) {
            GTEST_SKIP() << "no PostgreSQL server for this test: " << server_.problem();
        }
    }
    // -1 while the table is not there yet.
    std::int64_t number(const std::string& sql) const {
        // Unlike the reader in IngestTargets, a failed query records no test failure, so this can
        // be polled while the table is missing or the server is down.
        try {
            return std::stoll(server_.query(sql));
        } catch (const std::exception&) {
            return -1;
        }
    }
    TempDir dir_;
    PostgresServer server_;
};

TEST_F(PostgresIngest, APasswordGivenInTheUriIsShownNowhere) {
    makeFiles(dir_, "in", {5});
    std::string uri = server_.uri();
    // Replaces the four characters ":///" so that user and password stand before an empty host;
    // the socket folder stays in the "host" parameter.
    uri.replace(uri.find(":///"), 4,
                std::string("://tallyscope:") + PostgresServer::kPassword + "@/");
    // Started without the PGPASSWORD option the other tests pass, so the password comes from the
    // URI.
    CliProcess watcher({"ingest", "--into", uri, "--watch", "--settle", "0", dir_.file("in")});
    for (int i = 0; i < 100 && number("SELECT count(*) FROM tallyscope_files") < 1; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    // Has to be read while the process lives, hence before SIGTERM. Linux shows a process's
    // current argument memory here, so the password is missing only if the loader has overwritten
    // it.
    const std::string arguments = readFile("/proc/" + std::to_string(watcher.pid()) + "/cmdline");
    watcher.signal(SIGTERM);
    watcher.wait();
    const CommandResult result = watcher.result();
    EXPECT_EQ(number("SELECT count(*) FROM halvex_cx1_tolvane_ama"), 5) << result.err;
    EXPECT_EQ(arguments.find(PostgresServer::kPassword), std::string::npos);
    EXPECT_NE(result.err.find("can be seen by other users"), std::string::npos) << result.err;

    // A wrong database: the message names the target without the password.
    uri.replace(uri.find("/tallyscope?"), 12, "/nosuchdb?");
    const CommandResult refused = runCli({"ingest", "--into", uri, dir_.file("in")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("nosuchdb"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(PostgresServer::kPassword), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find(PostgresServer::kPassword), std::string::npos);
}

TEST_F(PostgresIngest, AServerStoppedMidFileRollsItBackAndTheRetryLoadsItOnce) {
    // One file large enough that its rows are still going in when the loop below looks for them.
    makeFiles(dir_, "in", {200000});
    CliOptions options;
    options.environment = {"PGPASSWORD=" + std::string(PostgresServer::kPassword)};
    CliProcess watcher(
        {"ingest", "--into", server_.uri(), "--watch", "--settle", "0", dir_.file("in")}, options);
    // Stopped while the rows go in: the table exists, the ledger does not list the file yet.
    for (int i = 0; i < 200; ++i) {
        // Counts sessions whose statement starts with COPY; the asking query starts with SELECT
        // and so does not count itself. The answer must start with "1". After 200 tries the test
        // goes on in any case.
        if (server_.query("SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'COPY%'")
                .rfind("1", 0) == 0) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    server_.stop();
    // Leaves the server down for a while, so the watcher has time to fail and announce a retry.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(server_.start());
    // Any value but 1 keeps it waiting, including the -1 of a failed query, with pauses of up to
    // 30 seconds in all.
    for (int i = 0; i < 300 && number("SELECT count(*) FROM tallyscope_files") != 1; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    watcher.signal(SIGTERM);
    watcher.wait();
    const CommandResult result = watcher.result();
    // Shows that the stop really hit the loader; without it the counts below would also hold for a
    // load that was never disturbed.
    EXPECT_NE(result.out.find("retrying in"), std::string::npos) << result.out;
    EXPECT_EQ(number("SELECT count(*) FROM halvex_cx1_tolvane_ama"), 200000) << result.out;
    EXPECT_EQ(number("SELECT count(*) FROM tallyscope_files"), 1);
}

}  // namespace
}  // namespace tallyscope::test
