// reconcile through the real binary: tables of calls on both sides, the exit statuses, the
// detail files and the errors a user meets.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

// Holds two small tables that differ in one way per call, and the command line that compares them.
// The members build on each other in order: `ours` and `theirs` are written into `dir`, and `args`
// takes their paths. A test may append to `args`, since each test has its own fixture.
class ReconcileCommand : public ::testing::Test {
  protected:
    TempDir dir;
    // Our side: four calls, one of them twice.
    std::string ours = dir.write("ours.csv",
                                 "start,duration,calling,called,fee\n"
                                 "2025-03-01T10:00:00,60,+8613812345678,13987654321,0.50\n"
                                 "2025-03-01T10:05:00,90,13812345678,13700000001,1.00\n"
                                 "2025-03-01T10:09:00,30,13812345678,13600000002,0.25\n"
                                 "2025-03-01T10:09:00,30,13812345678,13600000002,0.25\n"
                                 "2025-03-01T11:00:00,45,13900000000,13600000002,0.40\n");
    // Theirs: the clock 37 s ahead, another spelling of the numbers, one duration billed
    // longer, one call we do not have, one start that does not parse.
    std::string theirs =
        dir.write("theirs.jsonl",
                  "{\"when\":\"01/03/2025 10:00:37\",\"secs\":60,\"a\":\"013812345678\","
                  "\"b\":\"13987654321\"}\n"
                  "{\"when\":\"01/03/2025 10:05:38\",\"secs\":150,\"a\":\"13812345678\","
                  "\"b\":\"13700000001\"}\n"
                  "{\"when\":\"01/03/2025 10:09:36\",\"secs\":31,\"a\":\"13812345678\","
                  "\"b\":\"13600000002\"}\n"
                  "{\"when\":\"01/03/2025 12:00:00\",\"secs\":10,\"a\":\"1\",\"b\":\"2\"}\n"
                  "{\"when\":\"yesterday\",\"secs\":10,\"a\":\"1\",\"b\":\"2\"}\n");
    // The map is needed because the right table has its own titles, and the time format because
    // its dates start with the day. Stripping "+86" and "0" turns +8613812345678 on the left and
    // 013812345678 on the right into the same 13812345678.
    std::vector<std::string> args = {"reconcile",
                                     ours,
                                     "--with",
                                     theirs,
                                     "--right-map",
                                     "start=when,duration=secs,calling=a,called=b",
                                     "--right-time-format",
                                     "%d/%m/%Y %H:%M:%S",
                                     "--strip-prefix",
                                     "+86,0"};
};

TEST_F(ReconcileCommand, SummaryOfEveryCategory) {
    const auto result = runCli(args);
    // Status 1 means that differences were found, not that the run failed; standard error stays
    // empty.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "");
    // The three pairs lie 37, 38 and 36 s apart, which gives the offset of +37 s. The first agrees
    // in duration, the second has 90 against 150 s, and the third has 30 against 31 s and counts
    // as within tolerance. Minutes are sums of seconds: the left total of 255 s shows as 4.2. The
    // right fees are zero as that table has no fee column. The five differences leave out both
    // matched categories.
    EXPECT_EQ(result.out,
              "left: 5 calls from 1 table\n"
              "right: 5 calls from 1 table\n"
              "right: " +
                  theirs +
                  ": 1 value does not parse (1 start), first line 5 start "
                  "'yesterday'\n"
                  "clock offset of the right side: +37 s (estimated from 3 unambiguous pairs, 3 "
                  "within the time tolerance of it)\n"
                  "\n"
                  "category                  left calls  right calls  left min  right min  left fee"
                  "  right fee\n"
                  "matched                            1            1       1.0        1.0      0.50"
                  "       0.00\n"
                  "matched within tolerance           1            1       0.5        0.5      0.25"
                  "       0.00\n"
                  "duration mismatch                  1            1       1.5        2.5      1.00"
                  "       0.00\n"
                  "fee mismatch                       0            0       0.0        0.0      0.00"
                  "       0.00\n"
                  "only left                          1            0       0.8        0.0      0.40"
                  "       0.00\n"
                  "only right                         0            1       0.0        0.2      0.00"
                  "       0.00\n"
                  "duplicate                          1            0       0.5        0.0      0.25"
                  "       0.00\n"
                  "unreadable                         0            1       0.0        0.2      0.00"
                  "       0.00\n"
                  "total                              5            5       4.2        4.3      2.40"
                  "       0.00\n"
                  "\n"
                  "5 differences to look at\n");
}

TEST_F(ReconcileCommand, DetailOfTheMismatchesOnly) {
    const std::string detail = dir.file("look.csv");
    // Appended to the fixture's options, so the comparison is the same as in the summary test and
    // only the output differs.
    args.insert(args.end(), {"-o", detail, "--only", "mismatches", "-q"});
    ASSERT_EQ(runCli(args).status, 1);
    const std::string text = test::readFile(detail);
    // Neither matched category may have a row; the trailing comma keeps the search to the
    // category's own cell.
    EXPECT_EQ(text.find("matched,"), std::string::npos);
    EXPECT_EQ(text.find("within_tolerance,"), std::string::npos);
    EXPECT_NE(text.find("\r\nduration_mismatch,both,"), std::string::npos);
    EXPECT_NE(text.find("\r\nduplicate,left," + ours + ",5,"), std::string::npos);
    // The eight commas step over the empty cells of the left side. The start that does not parse
    // is left empty too, while the duration and the numbers of that line are still shown and the
    // reason stands at the end.
    EXPECT_NE(text.find("\r\nunreadable,right" + std::string(8, ',') + theirs +
                        ",5,,10,1,2,,,,,start: 'yesterday' does not parse as %d/%m/%Y "
                        "%H:%M:%S\r\n"),
              std::string::npos);
    // One row each for the duration mismatch, the call only on the left, the one only on the
    // right, the duplicate and the unreadable line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);  // titles and five rows
}

TEST_F(ReconcileCommand, EverythingMatchedIsExitZero) {
    // This table is parted by semicolons and has its columns in another order than `ours`; it
    // needs no map because the titles are the expected ones.
    const std::string same = dir.write("same.csv",
                                       "calling;called;start;duration\n1;2;2025-03-01 10:00:00;60\n"
                                       "3;4;2025-03-01 10:00:00;61\n");
    // The same file on both sides must match in full. The offset is given, so the result does not
    // rest on an estimate from two calls.
    const auto result = runCli({"reconcile", same, "--with", same, "--clock-offset", "0"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\nall calls matched\n"), std::string::npos);
}

TEST_F(ReconcileCommand, GivenOffsetAndTolerances) {
    // With +30 s given, the three pairs are 7, 8 and 6 s off, all within 10 s. The 2 m cover the
    // 60 s by which the second call is longer.
    args.insert(args.end(), {"--clock-offset", "+30s", "--time-tolerance", "10s",
                             "--duration-tolerance", "2m"});
    const auto result = runCli(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("clock offset of the right side: +30 s (given)\n"),
              std::string::npos);
    // Within 10 s of +30 s, and the 60 s longer call now within the duration tolerance.
    EXPECT_NE(result.out.find("matched within tolerance           2            2"),
              std::string::npos)
        << result.out;
}

TEST_F(ReconcileCommand, BadInputIsRefusedWithExitTwo) {
    // The first line is always taken as titles, so this file's one call turns into column names,
    // which the message lists.
    const std::string headless = dir.write("headless.csv", "1,2,2025-03-01 10:00:00,60\n");
    // Has the right titles but no rows, so it passes the column check and is refused for holding
    // no calls.
    const std::string empty = dir.write("empty.csv", "calling,called,start,duration\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The cases cover a missing side, columns that are not found, a side without calls, option
    // values that do not parse, an unknown detail format and a file that cannot be opened. All of
    // them end in status 2, which keeps them apart from the 1 that stands for differences.
    const std::vector<Case> cases = {
        {{"reconcile", ours}, "no right side given: --with RIGHT..."},
        {{"reconcile", "--with", ours}, "no left side given"},
        {{"reconcile", ours, "--with", theirs},
         theirs + ": no column 'start' for the call's start; its columns: when, secs, a, b; name "
                  "it with --right-map start=COLUMN"},
        {{"reconcile", ours, "--with", theirs, "--right-map", "start=when,duration=seconds"},
         theirs + ": no column 'seconds' (mapped to duration by --right-map); its columns: when, "
                  "secs, a, b"},
        {{"reconcile", ours, "--with", headless},
         headless + ": no column 'start' for the call's start; its columns: 1, 2, 2025-03-01 "
                    "10:00:00, 60; its first line looks like data: the table needs a header row; "
                    "name it with --right-map start=COLUMN"},
        {{"reconcile", ours, "--with", empty}, "the right side holds no calls"},
        {{"reconcile", ours, "--with", ours, "--clock-offset", "soon"},
         "--clock-offset takes auto or whole seconds, such as +37s"},
        {{"reconcile", ours, "--with", ours, "--strip-prefix", "+8x"},
         "--strip-prefix: '+8x' is no prefix: digits, with or without a leading '+'"},
        {{"reconcile", ours, "--with", ours, "--right-time-format", "%H:%M"},
         "--right-time-format: time format '%H:%M' needs a year, month, day, hour and minute"},
        {{"reconcile", ours, "--with", ours, "-o", dir.file("out.html")},
         "cannot tell the detail's format from '" + dir.file("out.html") +
             "': name it .csv, .jsonl, .xlsx or .sqlite, or give --format"},
        {{"reconcile", ours, "--with", dir.file("missing.csv")},
         "Cannot open file " + dir.file("missing.csv") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto result = runCli(c.args);
        EXPECT_EQ(result.status, 2) << c.error;
        // Only the first line of standard error is compared, in full; what may follow it is left
        // open.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "tallyscope-cli: " + c.error);
    }
}

}  // namespace
}  // namespace tallyscope
