// report through the real binary: its figures against sums taken here from the calls one by
// one, the roles a type lacks, and the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "calls/call_reader.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;

// Checks the report command's CSV figures against totals gathered independently: forEachCall feeds
// the same generated files into a map of Sums keyed by outgoing trunk, and splitCsvLine cuts the
// printed rows into cells to compare. The other tests cover roles that a record type does not
// have, HTML and workbook output, and bad arguments. Status 1 stands for a request the data cannot
// meet, status 2 for a wrong command line.
std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
        // Quotes only switch the state and are not kept, so "a,b" in quotes gives the single cell
        // a,b. A doubled quote inside a cell switches twice and vanishes.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.push_back(cell);
            cell.clear();
        } else if (c != '\r') {
            cell.push_back(c);
        }
    }
    // The last cell has no comma after it. An empty line therefore gives one empty cell, and a
    // trailing comma gives an empty last cell.
    cells.push_back(cell);
    return cells;
}

// Totals for one trunk. Time is kept in seconds, as the calls give it, and turned into minutes
// only for the comparison.
struct Sums {
    std::uint64_t attempts = 0;
    std::uint64_t answered = 0;
    double answeredSeconds = 0;
};

TEST(ReportCommand, FiguresMatchTheCallsAddedUpOneByOne) {
    test::TempDir dir;
    samples::writeFile(dir.file("a.bill"), samples::sampleFile(Catalogue()[0], 3000, 7));
    samples::writeFile(dir.file("b.bill"), samples::sampleFile(Catalogue()[0], 2000, 8));
    // The same calls, read in order on this thread and added up by hand.
    std::map<std::string, Sums> expected;
    CallReadOptions read;
    read.paths = {dir.path()};
    read.entries = {0};
    forEachCall(read, [&](const Call& call) {
        // The first call on a trunk creates its entry with zero totals.
        Sums& sums = expected[call.trunkOut];
        ++sums.attempts;
        // A call whose record does not say whether it was answered counts as an attempt only, and
        // an answered call without a duration adds no time.
        if (call.answered.value_or(false)) {
            ++sums.answered;
            sums.answeredSeconds += call.duration.value_or(0);
        }
        // Returning true asks for the next call, so the whole folder is read.
        return true;
    });
    // Guards against a sample with so few trunks that the comparison by group would prove little.
    ASSERT_GT(expected.size(), 10u);

    // Three threads share the work here, while the expected totals came from one, so an error in
    // merging partial results would show up as a difference.
    const test::CommandResult result = runCli(
        {"report", "-t", "0", "--by", "trunk_out", "--threads", "3", "-f", "csv", dir.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> columns = splitCsvLine(line);
    // The cells below are picked by position, so the titles are checked first. A moved column then
    // fails here and not as a puzzling wrong figure.
    ASSERT_EQ(columns[0], "trunk_out");
    ASSERT_EQ(columns[4], "answered_minutes") << line;
    std::getline(lines, line);
    // 3000 + 2000 calls from the two files. This row is taken off before the loop, which expects a
    // trunk name in the first cell.
    EXPECT_EQ(splitCsvLine(line)[1], "5000") << "the row of all calls comes first";
    std::size_t groups = 0;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = splitCsvLine(line);
        ASSERT_TRUE(expected.count(cells[0])) << cells[0];
        const Sums& sums = expected[cells[0]];
        EXPECT_EQ(cells[1], std::to_string(sums.attempts)) << cells[0];
        EXPECT_EQ(cells[2], std::to_string(sums.answered)) << cells[0];
        // The minutes have been through decimal text, so they are compared with a small tolerance,
        // while the counts must match exactly.
        EXPECT_NEAR(std::stod(cells[4]), sums.answeredSeconds / 60, 1e-6) << cells[0];
        ++groups;
    }
    // The loop checks the rows that were printed; a trunk missing from the report is noticed here.
    EXPECT_EQ(groups, expected.size());

    // --where keeps the calls that meet it: the answered ones here.
    const test::CommandResult answered =
        runCli({"report", "-t", "0", "--where", "@answered=true", "-f", "csv", dir.path()});
    ASSERT_EQ(answered.status, 0) << answered.err;
    std::uint64_t answeredCalls = 0;
    for (const auto& [trunk, sums] : expected) {
        answeredCalls += sums.answered;
    }
    // Without --by there is no key column, so attempts and answered move to cells 0 and 1. The
    // first line read holds the titles, the second the row of all calls.
    std::istringstream answeredLines(answered.out);
    std::getline(answeredLines, line);
    std::getline(answeredLines, line);
    EXPECT_EQ(splitCsvLine(line)[0], std::to_string(answeredCalls)) << line;
    // Only answered calls pass the filter, so both counts must be the same number.
    EXPECT_EQ(splitCsvLine(line)[1], std::to_string(answeredCalls)) << line;
}

TEST(ReportCommand, ARoleTheTypeLacksIsNamed) {
    test::TempDir dir;
    samples::writeFile(dir.file("cama.bill"), samples::sampleFile(Catalogue()[14], 50, 3));
    const test::CommandResult result =
        runCli({"report", "-t", "14", "--by", "trunk_out", dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tallyscope-cli: entry 14 has no trunk_out\n");
    EXPECT_EQ(result.out, "");
    // Detected file by file, the same.
    const test::CommandResult detected = runCli({"report", "--by", "cause", dir.path()});
    EXPECT_EQ(detected.status, 1);
    EXPECT_NE(detected.err.find("entry 14 has no cause"), std::string::npos) << detected.err;
}

TEST(ReportCommand, PageAndWorkbookGoToFiles) {
    test::TempDir dir;
    samples::writeFile(dir.file("a.bill"), samples::sampleFile(Catalogue()[0], 500, 2));
    const test::CommandResult page = runCli({"report", "-t", "0", "--by", "trunk_out", "--gos",
                                             "1%", "-o", dir.file("r.html"), dir.file("a.bill")});
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string html = test::readFile(dir.file("r.html"));
    // A result of 0 from rfind with start 0 means the page begins with this text.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("circuits at 1.00 % blocking"), std::string::npos);
    const test::CommandResult book =
        runCli({"report", "-t", "0", "-o", dir.file("r.xlsx"), dir.file("a.bill")});
    ASSERT_EQ(book.status, 0) << book.err;
    // A workbook is a zip archive, and those begin with the letters PK. No -f is given, so the
    // format follows from the file's name.
    EXPECT_EQ(test::readFile(dir.file("r.xlsx")).substr(0, 2), "PK");
}

TEST(ReportCommand, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is a fragment to be found in the error output, so the wording around it may
    // change freely.
    const std::vector<Case> cases = {
        {{"--by", "trunk"}, "unknown key 'trunk'"},
        {{"--every", "7m"}, "--every '7m'"},
        {{"--gos", "150%"}, "--gos takes a blocking probability between 0 and 1"},
        {{"--from", "2025-13-01"}, "'2025-13-01' is no time"},
        {{"--from", "2025-03-02", "--to", "2025-03-01"}, "--to must come after --from"},
        {{"-f", "xlsx"}, "xlsx needs a file"},
        {{"-t", "99"}, "no record file type '99'"},
        {{"--where", "@nothing=1"}, "--where: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"report"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // An input path is always supplied, so the case's own arguments are what the command has
        // to complain about.
        args.push_back("/dev/null");
        const test::CommandResult result = runCli(args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tallyscope
