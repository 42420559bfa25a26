// XLSX, SQLite, JSON Lines and UTF-8 text read back with real readers (Python's zipfile, XML
// parser and json module; the sqlite3 library) and compared cell by cell with the CSV of the same
// records read as GBK.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "cli/run_program.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;
using test::TempDir;

// Built from the source directory given at compile time, so the script is found whatever directory
// the tests run in.
const std::string kReadBack = std::string(TALLYSCOPE_SOURCE_DIR) + "/tests/cli/read_back.py";

// Runs python3 with read_back.py; its standard output goes to `out`.
int readBack(const std::vector<std::string>& args, const TempDir& dir, std::string& out) {
    std::vector<std::string> argv = {"python3", kReadBack};
    argv.insert(argv.end(), args.begin(), args.end());
    // The output passes through one file in `dir`, reused by later calls. It is read back even
    // when the script fails, so that a caller can print it beside the failed status.
    const int status = test::runProgram(argv, dir.file("read_back.out"));
    out = test::readFile(dir.file("read_back.out"));
    return status;
}

// AMA text lines (286 bytes with CR LF) whose text fields hold GBK, commas, quotes, bytes that
// are no GBK, leading zeros, long digit strings and hex-like texts.
ByteVector amaTextFile() {
    // Each inner list is one line, as pairs of byte offset and raw text. Bytes that no pair covers
    // stay spaces, so an absent field reads as blank.
    const std::vector<std::vector<std::pair<std::size_t, std::string>>> lines = {
        {{0, "\xB1\xB1"}, {2, "\xBE\xA9,\"x"}, {8, "0204"}, {76, "24E2 "}},
        {{0, "0"}, {2, "\x80\xFF\xB1"}, {8, "58E9"}, {105, "Y"}, {263, "20231201"}},
        {{2, "\xB5\xE7\xD0\xC5"}, {76, "02042"}, {12, "\xA3\xBA"}},
    };
    ByteVector file;
    for (const auto& fields : lines) {
        // The 286 bytes include the line end: CR and LF take offsets 284 and 285, and the next
        // record starts right after them.
        ByteVector line(286, ' ');
        for (const auto& [offset, text] : fields) {
            test::putText(line, offset, text);
        }
        line[284] = '\r';
        line[285] = '\n';
        file.insert(file.end(), line.begin(), line.end());
    }
    return file;
}

// Writes two lowercase digits a byte, so "0204" becomes "30323034". An empty text becomes "-",
// which keeps its place in a row whose cells are parted by spaces. The loop variable is unsigned
// because a negative char, such as a GBK byte, would give a negative index into the digits.
std::string hexOf(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex.empty() ? "-" : hex;
}

// The rows of the table as read_back.py's hex lines, and the origin columns apart.
struct SqliteTable {
    // The first entry holds the column titles; the records follow from index 1. `origins` has no
    // such title entry, so it is one shorter.
    std::vector<std::string> hexRows;
    std::vector<std::string> origins;  // source_file|record_number|file_offset
};

// Reads the table through the sqlite3 library alone, so the check does not lean on the code that
// wrote it. The last four columns are kept out of `hexRows`, because the CSV has no counterpart
// for them; three of them go into `origins`.
SqliteTable readSqlite(const std::string& path, const std::string& table) {
    SqliteTable result;
    sqlite3* db = nullptr;
    // Opening read-only also means that a missing file is an error here and not a new, empty
    // database.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    // A table name cannot be a bound parameter, so it is joined into the text. The order by rowid
    // makes the rows comparable by position.
    const std::string sql = "SELECT * FROM " + table + " ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // A failed prepare leaves `select` null. The count is then 0 and the loops do not run, so the
    // test reports failures instead of crashing.
    const int columns = select ? sqlite3_column_count(select) : 0;
    std::string titles;
    for (int c = 0; c < columns - 4; ++c) {
        titles += (c ? " " : "") + hexOf(sqlite3_column_name(select, c));
    }
    result.hexRows.push_back(titles);
    while (select && sqlite3_step(select) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < columns - 4; ++c) {
            // Numeric-looking cells must be stored as text: a number type would lose the leading
            // zero of "0204".
            EXPECT_EQ(sqlite3_column_type(select, c), SQLITE_TEXT);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
            // The length comes from SQLite and not from a terminating zero, so a cell with a zero
            // byte inside would be compared whole.
            row += (c ? " " : "") + hexOf(std::string_view(text, sqlite3_column_bytes(select, c)));
        }
        result.hexRows.push_back(row);
        // For the second AMA line this gives the path followed by "|2|286".
        result.origins.push_back(
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, columns - 4))) +
            "|" + std::to_string(sqlite3_column_int64(select, columns - 3)) + "|" +
            std::to_string(sqlite3_column_int64(select, columns - 2)));
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(select);
    sqlite3_close(db);
    return result;
}

// A line end at the end of the text gives no extra empty entry, so the script's report has as many
// entries as `hexRows`.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

TEST(NewFormats, EveryCellReadsBackAsTheCsvInUtf8) {
    TempDir dir;
    const std::string input = dir.write("ama.txt", amaTextFile());
    const std::string csv = dir.file("out.csv");
    // This CSV is the reference for the formats below, so the test stops if it cannot be written.
    ASSERT_EQ(runCli({"decode", "-t", "15", "-o", csv, input}).status, 0);
    for (const std::string name : {"out.xlsx", "out.jsonl", "out.sqlite", "utf8.csv"}) {
        std::vector<std::string> args = {"decode", "-t", "15", "-o", dir.file(name), input};
        if (name == "utf8.csv") {
            // Position 3 is just after "decode", "-t" and "15", so the options land before "-o".
            // The other outputs take their format from the file name alone.
            args.insert(args.begin() + 3, {"--encoding", "utf-8", "--bom"});
        }
        const auto result = runCli(args);
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
    }
    std::string report;
    EXPECT_EQ(readBack({csv, "xlsx", dir.file("out.xlsx")}, dir, report), 0) << report;
    EXPECT_EQ(report, "sheets: records 1-3\n");
    EXPECT_EQ(readBack({csv, "jsonl", dir.file("out.jsonl")}, dir, report), 0) << report;
    EXPECT_EQ(readBack({csv, "utf8", dir.file("utf8.csv")}, dir, report), 0) << report;
    // Searching backwards from position 0 can match only at the start, so this demands the byte
    // order mark directly before the first title.
    EXPECT_EQ(test::readFile(dir.file("utf8.csv")).rfind("\xEF\xBB\xBFTOLL-SRCE-CD,", 0), 0u);

    ASSERT_EQ(readBack({csv, "hex"}, dir, report), 0);
    const SqliteTable table = readSqlite(dir.file("out.sqlite"), "halvex_cx1_tolvane_ama_txt");
    EXPECT_EQ(table.hexRows, lines(report));
    // Record numbers count from 1 and offsets from 0, in steps of the 286-byte line.
    EXPECT_EQ(table.origins,
              (std::vector<std::string>{input + "|1|0", input + "|2|286", input + "|3|572"}));
    // The cells a spreadsheet would have turned into numbers stay texts.
    const std::string jsonl = test::readFile(dir.file("out.jsonl"));
    // The GBK bytes B1 B1 and BE A9 come out as the UTF-8 characters, and the quote inside the
    // second cell is escaped for JSON.
    EXPECT_NE(jsonl.find("\"TOLL-SRCE-CD\":\"北\",\"TOLL-VOL-SER-NUM\":\"京,\\\"x\""),
              std::string::npos);
    EXPECT_NE(jsonl.find("\"FILE-SER-NUM\":\"0204\""), std::string::npos);
    EXPECT_NE(jsonl.find("\"_file\":\"" + input + "\",\"_record\":3}\n"), std::string::npos);
}

TEST(NewFormats, AppendAddsOnlyRecordsNotYetThere) {
    TempDir dir;
    const std::string first = dir.write("a.txt", amaTextFile());
    ByteVector more = amaTextFile();
    // The first record differs; the others are the same bytes at the same place, which makes
    // them the same records, whatever file holds them.
    more[10] = '7';
    // Offset 10 lies in the first line's text at offset 8, so "0204" becomes "0274" there.
    const std::string second = dir.write("b.txt", more);
    const std::string db = dir.file("calls.db");
    struct Step {
        std::vector<std::string> paths;
        std::string summary;
    };
    // The steps share one database and must run in this order. The last one reads six records:
    // three from the first file and two from the second are already present, which leaves one to
    // add.
    const std::vector<Step> steps = {
        {{first, first}, "3 records added, 3 already present\n"},  // a new database
        {{first}, "0 records added, 3 already present\n"},
        {{first, second}, "1 records added, 5 already present\n"},
    };
    for (const Step& step : steps) {
        std::vector<std::string> args = {"decode", "-t15", "--append", "-o", db};
        args.insert(args.end(), step.paths.begin(), step.paths.end());
        const auto result = runCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // Cuts off the first line of the status, which names what was read, and compares the rest
        // exactly.
        EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), step.summary);
    }
    // The two records found in both files keep the first file as their origin; the second file
    // adds just its changed record.
    EXPECT_EQ(readSqlite(db, "halvex_cx1_tolvane_ama_txt").origins,
              (std::vector<std::string>{first + "|1|0", first + "|2|286", first + "|3|572",
                                        second + "|1|0"}));
}

TEST(NewFormats, AppendRefusesWhatIsNotItsTable) {
    TempDir dir;
    const std::string input = dir.write("a.txt", amaTextFile());
    const std::string notDb = dir.write("notes.db", std::string("not a database, only text\n"));
    const std::string otherDb = dir.file("other.db");
    // Writes a table of the same name with fewer columns, so the append has to be refused for its
    // columns and not for a missing table.
    ASSERT_EQ(runCli({"decode", "-t", "15", "-c", "0-3", "-o", otherDb, input}).status, 0);
    // Taken before the append is tried, so the comparison at the end shows that a refusal leaves
    // the file's bytes alone.
    const std::string otherBytes = test::readFile(otherDb);
    struct Case {
        std::string path;
        std::string bytes;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {notDb, test::readFile(notDb), "file is not a database"},
             {otherDb, otherBytes, "has other columns than these records; nothing was added"}}) {
        const auto result = runCli({"decode", "-t", "15", "--append", "-o", c.path, input});
        EXPECT_EQ(result.status, 1);
        // The table is named only where the file is a database; the text file fails before there
        // is a table to speak of.
        EXPECT_EQ(result.err,
                  "tallyscope-cli: Cannot write file " + c.path + ": " +
                      (c.path == otherDb ? "its table halvex_cx1_tolvane_ama_txt " : "") +
                      c.reason + "\n");
        EXPECT_EQ(test::readFile(c.path), c.bytes) << "left as it was";
    }
}

// An XLSX sheet holds 1,048,576 rows. The titles take the first, which leaves room for 1,048,575
// records, and the input has exactly one more than that.
TEST(NewFormats, XlsxStartsANewSheetAfter1048575Records) {
    TempDir dir;
    const CatalogueEntry& cama = test::entry(14);
    // The multiplication is done in std::size_t, so the file size does not depend on the range of
    // int. Zero bytes are enough, since the test looks at how the records are split and not at
    // their values.
    const std::string input = dir.write(
        "cama.bill", ByteVector(cama.headerSize + 1'048'576 * std::size_t{cama.recordSize}, 0));
    // A single column keeps more than a million rows quick to write and read back.
    const auto result =
        runCli({"decode", "-t", "14", "--columns", "0", "-o", dir.file("big.xlsx"), input});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string sheets;
    // No CSV is compared here, so "-" stands where the other calls pass its path.
    ASSERT_EQ(readBack({"-", "sheets", dir.file("big.xlsx")}, dir, sheets), 0);
    // The last number is the sheet's row count with the titles: 1048575 + 1 on the first sheet and
    // 1 + 1 on the second.
    EXPECT_EQ(sheets, "records 1-1048575 1048576\nrecords 1048576-1048576 2\n");
}

}  // namespace
}  // namespace tallyscope
