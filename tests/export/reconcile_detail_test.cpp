// The reconciliation detail in each format, from a small reconciliation built by hand.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "cli/run_program.h"
#include "export/reconcile_detail.h"
#include "reconcile/summary_text.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::TempDir;

// 2025-03-01 10:00:00: 20148 days after 1970-01-01.
constexpr LocalSeconds kTen = 20148LL * 86400 + 10 * 3600;

// Adds one call to a side. The called number is the same for all calls, so they are told apart by
// calling number, start, duration and fee. A call without a fee keeps the field empty, which the
// detail shows as an empty cell or leaves out.
void add(CallSide& side, std::uint64_t record, const char* calling, LocalSeconds start,
         double duration, std::optional<double> fee = std::nullopt) {
    Call call;
    call.record = record;
    call.calling = calling;
    call.called = "139";
    call.start = start;
    call.duration = duration;
    call.fee = fee;
    side.add(call);
}

// Two sides and their reconciliation, kept together because the detail writer takes all three.
// Four left and three right calls give one matched pair, one pair with differing durations, one
// call found only on each side, and one duplicate. The tests below count on exactly these rows, so
// a call added here changes the expected texts, row counts and sums in them.
struct Fixture {
    CallSide left{"left", {}}, right{"right", {}};
    Reconciliation result;
    Fixture() {
        left.addFile("ours.csv");
        right.addFile("theirs.csv");
        add(left, 1, "1", kTen, 60, 0.5);     // matched, right 2 s late
        add(left, 2, "2", kTen, 60.25, 0.1);  // duration mismatch
        add(left, 3, "3", kTen, 30);          // only left
        // Record 4 repeats record 1 in everything but its number. Only one of them can pair with
        // right record 8, and the other is reported as the duplicate.
        add(left, 4, "1", kTen, 60, 0.5);     // duplicate of record 1
        add(right, 7, "2", kTen + 2, 62, 0.3);
        add(right, 8, "1", kTen + 2, 60, 0.5);
        add(right, 9, "4", kTen, 5);  // only right
        ReconcileOptions options;
        // The right clock runs 2 s ahead, so right starts of 10:00:02 count as 10:00:00 when
        // compared. The detail still prints the start as recorded, 10:00:02, next to a start
        // difference of 0.
        options.clockOffsetSeconds = 2;
        result = reconcile(left, right, options);
    }
};

// Compares the whole file byte for byte, so column order, line ends and empty cells are all fixed
// here. Rows follow the category and not the order of the right side: right record 8 comes ahead
// of record 7 because its pair is the matched one. For the mismatch, the differences are 62 -
// 60.25 = 1.75 s and 0.3 - 0.1 = 0.2.
TEST(ReconcileDetail, CsvRowsInCategoryOrder) {
    Fixture f;
    TempDir dir;
    const std::string path = dir.file("detail.csv");
    writeReconcileDetail({f.left, f.right, f.result}, ExportFormat::Csv, path);
    EXPECT_EQ(test::readFile(path),
              "category,side,left_file,left_record,left_start,left_duration,left_calling,"
              "left_called,left_fee,right_file,right_record,right_start,right_duration,"
              "right_calling,right_called,right_fee,start_difference,duration_difference,"
              "fee_difference,note\r\n"
              "matched,both,ours.csv,1,2025-03-01T10:00:00,60,1,139,0.5,theirs.csv,8,"
              "2025-03-01T10:00:02,60,1,139,0.5,0,0,0,\r\n"
              "duration_mismatch,both,ours.csv,2,2025-03-01T10:00:00,60.25,2,139,0.1,theirs.csv,"
              "7,2025-03-01T10:00:02,62,2,139,0.3,0,1.75,0.2,\r\n"
              "only_left,left,ours.csv,3,2025-03-01T10:00:00,30,3,139,,,,,,,,,,,,\r\n"
              "only_right,right,,,,,,,,theirs.csv,9,2025-03-01T10:00:00,5,4,139,,,,,\r\n"
              "duplicate,left,ours.csv,4,2025-03-01T10:00:00,60,1,139,0.5,,,,,,,,,,,"
              "repeats record 1\r\n");
}

TEST(ReconcileDetail, OnlyMismatchesLeavesOutTheMatched) {
    Fixture f;
    TempDir dir;
    const std::string path = dir.file("detail.jsonl");
    // The fourth value turns on the mismatches-only mode, which the other tests leave at its
    // default.
    writeReconcileDetail({f.left, f.right, f.result, true}, ExportFormat::Jsonl, path);
    const std::string text = test::readFile(path);
    // Each row ends in one newline and there is no header line, so newlines count rows: five rows
    // less the matched one give 4.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    // The quotes in the searched text make it match the whole category value, so
    // `duration_mismatch` does not count as a hit.
    EXPECT_EQ(text.find("\"matched\""), std::string::npos);
    // Fields without a value are left out of the object altogether: this row has no `left_`
    // fields, no fee and no differences.
    EXPECT_NE(text.find("{\"category\":\"only_right\",\"side\":\"right\",\"right_file\":"
                        "\"theirs.csv\",\"right_record\":9,\"right_start\":"
                        "\"2025-03-01T10:00:00\",\"right_duration\":5,\"right_calling\":\"4\","
                        "\"right_called\":\"139\"}\n"),
              std::string::npos);
}

TEST(ReconcileDetail, SqliteHoldsTheSummaryAndTheCalls) {
    Fixture f;
    TempDir dir;
    const std::string path = dir.file("detail.sqlite");
    writeReconcileDetail({f.left, f.right, f.result}, ExportFormat::Sqlite, path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Runs a query and returns the first column of its first row as text, or an empty string when
    // there is no row. SQLite turns numbers into text on the way, which is why the expected values
    // are strings.
    const auto one = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
        std::string value;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement and goes away when that is finalized, so it is
            // copied into `value` first.
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        return value;
    };
    // One table row for each of the five rows the CSV test lists, matched pair included.
    EXPECT_EQ(one("SELECT count(*) FROM calls"), "5");
    // Numbers are stored as numbers: sums work without casts.
    EXPECT_EQ(one("SELECT sum(duration_difference) FROM calls"), "1.75");
    // Left record 3 is the only call here.
    EXPECT_EQ(one("SELECT left_calls FROM summary WHERE category = 'only left'"), "1");
    // The right calls last 62 + 60 + 5 = 127 s, which is 2.117 minutes, held to one decimal.
    EXPECT_EQ(one("SELECT right_min FROM summary WHERE category = 'total'"), "2.1");
    sqlite3_close(db);
}

// The summary sheet comes first, then one sheet for each category that has calls. Matched within
// tolerance, fee mismatch and unreadable are empty in the fixture and so have no sheet.
TEST(ReconcileDetail, XlsxHasTheSummaryAndASheetPerCategoryFound) {
    Fixture f;
    TempDir dir;
    const std::string path = dir.file("detail.xlsx");
    writeReconcileDetail({f.left, f.right, f.result}, ExportFormat::Xlsx, path);
    // The sheet names as the workbook lists them, read back by Python's zipfile.
    const std::string names = dir.file("names.txt");
    // What the script prints goes to the file named by the second argument. Here the sheet names
    // have spaces where the CSV categories have underscores.
    ASSERT_EQ(test::runProgram({"python3", "-c",
                                "import re, sys, zipfile\n"
                                "book = zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml')\n"
                                "print(','.join(re.findall(r'<sheet name=\"([^\"]*)\"', "
                                "book.decode())))",
                                path},
                               names),
              0);
    EXPECT_EQ(test::readFile(names),
              "summary,matched,duration mismatch,only left,only right,"
              "duplicate\n");
}

// An export format the detail does not support must end in an exception.
TEST(ReconcileDetail, OtherFormatsAreRefused) {
    Fixture f;
    TempDir dir;
    EXPECT_THROW(writeReconcileDetail({f.left, f.right, f.result}, ExportFormat::Xml,
                                      dir.file("detail.xml")),
                 std::invalid_argument);
}

TEST(SummaryText, TableAndVerdict) {
    Fixture f;
    // The lines passed in are put at the head as they are. The closing count is 1 duration
    // mismatch + 1 only left + 1 only right + 1 duplicate = 4.
    const std::string text = summaryText(f.result, {"left: 4 calls", "right: 3 calls"});
    EXPECT_EQ(text,
              "left: 4 calls\n"
              "right: 3 calls\n"
              "clock offset of the right side: +2 s (given)\n"
              "\n"
              "category                  left calls  right calls  left min  right min  left fee"
              "  right fee\n"
              "matched                            1            1       1.0        1.0      0.50"
              "       0.50\n"
              "matched within tolerance           0            0       0.0        0.0      0.00"
              "       0.00\n"
              "duration mismatch                  1            1       1.0        1.0      0.10"
              "       0.30\n"
              "fee mismatch                       0            0       0.0        0.0      0.00"
              "       0.00\n"
              "only left                          1            0       0.5        0.0      0.00"
              "       0.00\n"
              "only right                         0            1       0.0        0.1      0.00"
              "       0.00\n"
              "duplicate                          1            0       1.0        0.0      0.50"
              "       0.00\n"
              "unreadable                         0            0       0.0        0.0      0.00"
              "       0.00\n"
              "total                              4            3       3.5        2.1      1.10"
              "       0.80\n"
              "\n"
              "4 differences to look at\n");
}

}  // namespace
}  // namespace tallyscope
