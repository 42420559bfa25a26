// The report's writers: the table's columns and figures, csv and jsonl read back by standard
// readers, numbers as numbers in xlsx, and a page that parses and renders.
#include "export/report_writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/traffic_accumulator.h"
#include "cli/run_program.h"
#include "formatters/civil_time.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;

// Seconds since 1970-01-01 of a minute in March 2025: `at(1, 10, 0)` is (20148 * 24 + 10) * 3600 =
// 1740823200.
LocalSeconds at(unsigned day, int hour, int minute) {
    return (daysFromCivil({2025, 3, day}) * 24 + hour) * 3600 + minute * 60;
}

// Trunk "7,1" (a comma to quote) with two calls at 10h, trunk "8" with one at 11h, a failed
// attempt among them.
TrafficReport sampleReport(std::int64_t bucketSeconds = 3600) {
    ReportOptions options;
    options.keys = parseReportKeys("trunk_out");
    options.bucketSeconds = bucketSeconds;
    options.gos = 0.01;
    // Static, so the options the accumulator is given outlive this function and a reference to
    // them stays good after the return. The next call of `sampleReport` overwrites them, so finish
    // with one report before making another with a different bucket length.
    static ReportOptions kept;
    kept = options;
    TrafficAccumulator sums(kept);
    const auto add = [&](std::string trunk, LocalSeconds start, double duration,
                         std::string cause) {
        Call call;
        call.trunkOut = std::move(trunk);
        call.start = start;
        call.duration = duration;
        call.cause = std::move(cause);
        // A fee of 1 per minute makes the sums easy to follow: 120 s and 60 s cost 2 and 1, and
        // the failed attempt costs 0.
        call.fee = duration / 60;
        sums.add(call);
    };
    add("7,1", at(1, 10, 0), 120, "16");
    add("7,1", at(1, 10, 1), 60, "16");
    // A duration of 0 makes this an attempt that was not answered. The angle brackets in the cause
    // are there for the HTML test, which expects them escaped.
    add("8", at(1, 11, 30), 0, "<17>");
    return makeTrafficReport(std::move(sums));
}

// Reads in binary so that line ends arrive unchanged. A file that cannot be opened gives an empty
// string rather than an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReportWriters, CsvHasARowPerGroupAndBucket) {
    const TrafficReport report = sampleReport();
    StringOutput out;
    writeReportCsv(reportTable(report), out);
    // `getline` splits at the line feed and leaves the carriage return on each line, so the checks
    // below compare beginnings and inner parts rather than whole lines.
    std::istringstream lines(out.text());
    std::string header, all, first;
    std::getline(lines, header);
    std::getline(lines, all);
    // `rfind` with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(header.rfind("trunk_out,bucket,attempts,answered,asr_percent,answered_minutes,"
                           "acd_seconds,median_seconds,p95_seconds,fee_total,erlangs,",
                           0),
              0u)
        << header;
    // The cause and call-length columns are searched with their neighbouring commas, which fixes
    // their order and whole names without tying the test to their exact position.
    EXPECT_NE(header.find(",circuits,cause_1,cause_1_count,cause_1_percent,"), std::string::npos);
    EXPECT_NE(header.find(",calls_0,calls_1_10s,calls_10_30s,"), std::string::npos);
    // All calls: 3 attempts, 2 answered, 3 minutes; ACD 90; median 90; 95%: 60 + 0.95 * 60;
    // fees 3; 180 s over one day; peak 2 at 10:01.
    EXPECT_EQ(all.rfind("(all),,3,2,66.66666666666667,3,90,90,117,3,0.0020833333333333333,2,"
                        "2025-03-01T10:01:00,",
                        0),
              0u)
        << all;
    // One row per group and bucket: a day of hours for all calls, the hours a group was busy
    // in for each of 8 and 7,1.
    std::size_t rows = 1;
    std::string line;
    while (std::getline(lines, line)) {
        ++rows;
    }
    // 25 is the total of all calls plus its 24 hours, and each trunk adds its total and its one
    // busy hour. The count starts at 1 because the first data row was read before the loop.
    EXPECT_EQ(rows, 25u + 2 + 2);
    // The line end in front ties the match to the start of a row. The key holds a comma and is
    // therefore quoted, and the empty bucket marks the row as the group's total.
    EXPECT_NE(out.text().find("\r\n\"7,1\",,2,2,100,"), std::string::npos);
    EXPECT_NE(out.text().find("\r\n\"7,1\",2025-03-01T10:00:00,2,2,100,"), std::string::npos);
}

TEST(ReportWriters, JsonlAndCsvReadBackWithStandardReaders) {
    const test::TempDir dir;
    const TrafficReport report = sampleReport();
    const ReportTable table = reportTable(report);
    StringOutput csv, jsonl;
    writeReportCsv(table, csv);
    writeReportJsonl(table, jsonl);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(fs::path(dir.path()) / "r.csv", std::ios::binary) << csv.text();
    std::ofstream(fs::path(dir.path()) / "r.jsonl", std::ios::binary) << jsonl.text();
    // Both readers see the same cells; jsonl's are typed: numbers, null for none.
    const std::string script = R"py(
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
objects = [json.loads(line) for line in open(sys.argv[2])]
assert len(rows) == len(objects) == 29, (len(rows), len(objects))
for row, obj in zip(rows, objects):
    for name, text in row.items():
        value = obj[name]
        if value is None:
            assert text == "", (name, text)
        elif isinstance(value, str):
            assert text == value, (name, text, value)
        else:
            assert isinstance(value, (int, float)) and float(text) == value, (name, text, value)
assert objects[0]["attempts"] == 3 and objects[0]["acd_seconds"] == 90
assert objects[1]["bucket"] == "2025-03-01T00:00:00" and objects[1]["acd_seconds"] is None
# Number keys in numeric order ahead of texts.
assert [o["trunk_out"] for o in objects if o["bucket"] is None] == ["(all)", "8", "7,1"]
assert objects[28]["bucket"] == "2025-03-01T10:00:00"
assert objects[25]["cause_1"] == "<17>" and objects[25]["asr_percent"] == 0
print("ok")
)py";
    std::ofstream(fs::path(dir.path()) / "check.py") << script;
    // A failed assertion makes Python exit with a status other than 0, and its output is then
    // shown from out.txt. The indices in the script follow the row order: 0 is the total of all
    // calls, 1 to 24 its hours, 25 and 26 trunk 8 with its hour, 27 and 28 trunk 7,1 with its
    // hour.
    EXPECT_EQ(test::runProgram({"python3", (fs::path(dir.path()) / "check.py").string(),
                                (fs::path(dir.path()) / "r.csv").string(),
                                (fs::path(dir.path()) / "r.jsonl").string()},
                               (fs::path(dir.path()) / "out.txt").string()),
              0)
        << readFile(fs::path(dir.path()) / "out.txt");
}

// A table of many rows is made into text in chunks on several threads: every row comes out
// once, in order, across the chunks' and batches' edges.
TEST(ReportWriters, ManyRowsComeOutInOrder) {
    ReportTable table;
    table.columns = {"key", "n", "none", "half"};
    std::string csv = "key,n,none,half\r\n";
    std::string jsonl;
    // The last row, 40000, is a multiple of 1000 too, so the table both starts and ends with a key
    // that needs quoting.
    for (int r = 0; r < 40'001; ++r) {
        // The special keys hold a comma and a quote, which the formats escape differently. Key
        // a,"1000 becomes "a,""1000" in CSV and "a,\"1000" in JSON.
        const std::string key = r % 1000 == 0 ? "a,\"" + std::to_string(r) : std::to_string(r);
        table.rows.push_back({{ReportCell::Kind::Text, key, 0},
                              {ReportCell::Kind::Number, "", double(r)},
                              {},
                              {ReportCell::Kind::Number, "", r + 0.5}});
        // The expected texts are built separately from the writers. The cell left at its default
        // holds no value: nothing between the commas in CSV, null in JSON.
        const std::string n = std::to_string(r);
        const std::string half = n + ".5";
        csv += (r % 1000 == 0 ? "\"a,\"\"" + n + "\"" : n) + "," + n + ",," + half + "\r\n";
        jsonl += "{\"key\":\"" + (r % 1000 == 0 ? "a,\\\"" + n : n) + "\",\"n\":" + n +
                 ",\"none\":null,\"half\":" + half + "}\n";
    }
    StringOutput csvOut, jsonlOut;
    writeReportCsv(table, csvOut);
    writeReportJsonl(table, jsonlOut);
    // Compared inside `EXPECT_TRUE` so that a failure does not print two texts of several hundred
    // kilobytes each.
    EXPECT_TRUE(csvOut.text() == csv);
    EXPECT_TRUE(jsonlOut.text() == jsonl);
}

TEST(ReportWriters, XlsxHoldsNumbersAsNumbers) {
    const test::TempDir dir;
    const fs::path book = fs::path(dir.path()) / "r.xlsx";
    // The report is a temporary, but it lives until this whole statement ends, so the table made
    // from it can be written here.
    writeReportXlsx(reportTable(sampleReport()), book.string(), "r.xlsx");
    const std::string script = R"py(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
sheet = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))
rows = sheet.findall(".//m:sheetData/m:row", ns)
assert len(rows) == 30, len(rows)
cells = {c.get("r"): c for c in rows[1].findall("m:c", ns)}
# C2 is all calls' attempts: a number cell (no t attribute) holding 3.
assert cells["C2"].get("t") is None and cells["C2"].find("m:v", ns).text == "3", ET.tostring(cells["C2"])
assert cells["A2"].get("t") == "s"  # "(all)", a text
assert "G2" in cells and float(cells["G2"].find("m:v", ns).text) == 90
print("ok")
)py";
    std::ofstream(fs::path(dir.path()) / "check.py") << script;
    // The 30 rows the script expects are the header and the same 29 rows as in the CSV. Column G
    // is `acd_seconds`, the seventh column, and a type of s marks a cell that refers to the shared
    // strings.
    EXPECT_EQ(
        test::runProgram({"python3", (fs::path(dir.path()) / "check.py").string(), book.string()},
                         (fs::path(dir.path()) / "out.txt").string()),
        0)
        << readFile(fs::path(dir.path()) / "out.txt");
}

TEST(ReportWriters, TextIsAlignedAndNamesThePeriod) {
    StringOutput out;
    writeReportText(sampleReport(0), out);
    const std::string text = out.text();
    // The calls lie between 10:00 and 11:30, yet the period named is the whole day, from midnight
    // to midnight.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Period 2025-03-01T00:00:00 to 2025-03-02T00:00:00");
    std::istringstream lines(text);
    std::string line, header;
    std::getline(lines, line);
    // The line after the period is read only to be passed over: the table's header is the third
    // line and the total of all calls the fourth.
    std::getline(lines, line);
    std::getline(lines, header);
    std::getline(lines, line);
    EXPECT_EQ(header.substr(0, 30), "trunk_out  attempts  answered ");
    EXPECT_EQ(line.substr(0, 30), "(all)             3         2 ");
    // Both searches give an offset within their own line, so equal offsets mean that the heading
    // stands right above its value.
    EXPECT_EQ(header.find("peak at"), line.find("2025-03-01T10:01:00")) << "columns line up";
    EXPECT_NE(text.find("\nBusy hours\n"), std::string::npos);
    EXPECT_NE(text.find("\nTop causes\n"), std::string::npos);
    // The calls of 60 s and 120 s are both counted here, so a call of exactly one minute belongs
    // to the band that begins at 1 minute.
    EXPECT_NE(text.find("\n1-3 min          2\n"), std::string::npos) << text;
}

TEST(ReportWriters, PageParsesAndRenders) {
    const test::TempDir dir;
    const fs::path page = fs::path(dir.path()) / "report.html";
    StringOutput out;
    // Buckets of a quarter of an hour, and a source name with angle brackets, which must reach the
    // page as entities and not as a tag.
    writeReportHtml(sampleReport(900), "calls.dat <test>", out);
    std::ofstream(page, std::ios::binary) << out.text();
    EXPECT_NE(out.text().find("calls.dat &lt;test&gt;"), std::string::npos);
    EXPECT_NE(out.text().find("&lt;17&gt;"), std::string::npos);
    EXPECT_NE(out.text().find("class=\"peak\""), std::string::npos);
    EXPECT_NE(out.text().find("size:A4"), std::string::npos);
    // The checker is run from the source tree, whose path is set when the test is built, so the
    // test does not depend on the working directory.
    const std::string checker =
        std::string(TALLYSCOPE_SOURCE_DIR) + "/tests/export/check_report_page.py";
    EXPECT_EQ(test::runProgram({"python3", checker, page.string()},
                               (fs::path(dir.path()) / "check.txt").string()),
              0)
        << readFile(fs::path(dir.path()) / "check.txt");

    // A real browser, where Debian's chromium is there: it lays the page out and prints it.
    const char* found = nullptr;
    // The first path that exists is taken.
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(path)) {
            found = path;
            break;
        }
    }
    // The skip leaves the test at this point. The checks above have already run, and a failure
    // among them still counts.
    if (found == nullptr) {
        GTEST_SKIP() << "no chromium on this machine (Debian package chromium): the page was "
                        "checked by the HTML parser only";
    }
    const fs::path pdf = fs::path(dir.path()) / "report.pdf";
    // The profile is placed in the temporary directory, so the run neither reads nor changes the
    // user's own browser profile.
    std::vector<std::string> argv = {
        found,
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--user-data-dir=" + (fs::path(dir.path()) / "profile").string(),
        "--no-pdf-header-footer",
        "--print-to-pdf=" + pdf.string(),
        "file://" + page.string()};
    if (::geteuid() == 0) {
        // Inserted at position 1, because the program's path has to stay first.
        argv.insert(argv.begin() + 1, "--no-sandbox");  // chromium will not start as root without
    }
    EXPECT_EQ(test::runProgram(argv, (fs::path(dir.path()) / "chromium.txt").string()), 0);
    const std::string printed = readFile(pdf);
    // A missing PDF reads as an empty text, so this check stops the test before the contents are
    // looked at.
    ASSERT_GT(printed.size(), 1000u);
    EXPECT_EQ(printed.substr(0, 5), "%PDF-");
    // A4 is 595 x 842 points.
    EXPECT_NE(printed.find("/MediaBox [0 0 594.9"), std::string::npos);
}

}  // namespace
}  // namespace tallyscope
