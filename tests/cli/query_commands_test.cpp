// decode --where and --sort, counts and show, through the real binary.
#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;
using test::TempDir;

// Entry 1 records with wSSID (offset 2) and dwFee (offset 335, signed) set.
ByteVector feeFile(const std::vector<std::pair<int, int>>& ssidAndFee) {
    ByteVector file;
    for (auto [ssid, fee] : ssidAndFee) {
        // Everything not set below stays zero, so the other columns are the same in all the
        // records.
        ByteVector record(559, 0);
        // The high byte comes first: an ssid of 100 is stored as 00 64.
        test::put(record, 2, {ssid >> 8, ssid & 0xFF});
        // The conversion to unsigned makes the shifts below take the two's complement bytes, so -3
        // is stored as FF FF FF FD.
        const auto f = static_cast<std::uint32_t>(fee);
        test::put(record, 335,
                  {int(f >> 24), int(f >> 16 & 0xFF), int(f >> 8 & 0xFF), int(f & 0xFF)});
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// Column `column` (from 0) of each CSV line after the titles.
std::vector<std::string> csvColumn(const std::string& csv, std::size_t column) {
    std::vector<std::string> cells;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string cell;
        // Reads column + 1 fields and keeps the last, so column 1 is the second field. It splits
        // at every comma, even a quoted one, and so suits only columns with no such cell before
        // them.
        for (std::size_t c = 0; c <= column; ++c) {
            std::getline(fields, cell, ',');
        }
        cells.push_back(cell);
    }
    return cells;
}

// GoogleTest builds the fixture anew for each test, so no test sees another's files. `dir` must
// stay declared before `path`, because members are initialised in that order and `path` is written
// into `dir`.
class QueryCommands : public ::testing::Test {
  protected:
    TempDir dir;
    // The repeated ssids and the two equal fees are there to test ties, and the negative fee shows
    // that the column is read as signed. The expectations below depend on this order of records.
    std::string path =
        dir.write("a.bill", feeFile({{5, 100}, {12, -3}, {5, 0}, {100, 25}, {12, 100}}));
};

TEST_F(QueryCommands, DecodeWhereAndSortPickAndOrderTheRows) {
    struct Case {
        std::vector<std::string> query;
        std::vector<std::string> ssids;
    };
    // Values compare as numbers: as text, "100" would be less than "12" and the second case would
    // give three rows. Two conditions must both hold: ssid 12 with fee -3 passes the first but not
    // the second. Sorting by fee gives -3, 0, 25, 100, 100, hence the ssids 12, 5, 100, 5, 12.
    const std::vector<Case> cases{
        {{"--where", "wSSID=12"}, {"12", "12"}},
        {{"--where", "wSSID<12"}, {"5", "5"}},
        {{"-w", "wSSID!=5", "-w", "dwFee>0"}, {"100", "12"}},
        {{"--sort", "dwFee"}, {"12", "5", "100", "5", "12"}},
        {{"--sort", "wSSID:desc,dwFee"}, {"100", "12", "12", "5", "5"}},
        {{"--where", "dwFee>=0", "--sort", "wSSID"}, {"5", "5", "12", "100"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"decode", "-t", "1"};
        args.insert(args.end(), c.query.begin(), c.query.end());
        args.push_back(path);
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // Column 1 of the CSV is wSSID; the rows are recognised by it alone.
        EXPECT_EQ(csvColumn(result.out, 1), c.ssids) << ::testing::PrintToString(c.query);
    }
    // Sorted ties keep file order: the two fees of 100 come as the file has them.
    const auto byFee = runCli({"decode", "-t", "1", "--sort", "dwFee:desc", path});
    // Reversing an ascending sort would put 12 before 5 here; a descending sort has to leave ties
    // alone.
    EXPECT_EQ(csvColumn(byFee.out, 1), (std::vector<std::string>{"5", "12", "100", "5", "12"}));
    // The status names what was read, then how many records the conditions kept.
    const auto kept = runCli({"decode", "-t", "1", "--where", "wSSID=5", path});
    // The bytes EF BC 9A are a full-width colon in UTF-8. The first count stays 5 although a
    // condition is given, because it tells what was read.
    EXPECT_EQ(kept.err, "Total count of records:5Bill's File is\xEF\xBC\x9A" + path +
                            "\n2 of 5 records shown\n");
    // The table without a query is not changed by the query machinery.
    const auto plain = runCli({"decode", "-t", "1", path});
    // The pattern * keeps all five records, so the rows go through the filter and must still come
    // out byte for byte the same.
    const auto everything = runCli({"decode", "-t", "1", "--where", "wSSID~=*", path});
    EXPECT_EQ(everything.out, plain.out);
}

TEST_F(QueryCommands, CountsPrintsValuesMostFrequentFirst) {
    const auto result = runCli({"counts", "-t", "1", "--column", "wSSID", path});
    EXPECT_EQ(result.status, 0) << result.err;
    // Shares are of the five records, so 2 of 5 is 40.00%. The tie puts 12 before 5, which is
    // neither file order nor ascending numeric order.
    EXPECT_EQ(result.out, "VALUE\tCOUNT\tSHARE\n12\t2\t40.00%\n5\t2\t40.00%\n100\t1\t20.00%\n");
    EXPECT_EQ(result.err, "5 records, 3 distinct values of wSSID\n");
    const auto top =
        runCli({"counts", "-t", "1", "-c", "dwFee", "--top", "1", "-w", "wSSID=12", path});
    // The condition applies before counting: two records have ssid 12, with the fees -3 and 100,
    // so the one value that --top lets through has a share of 50%, not 20%.
    EXPECT_EQ(top.out, "VALUE\tCOUNT\tSHARE\n-3\t1\t50.00%\n");
}

TEST_F(QueryCommands, ShowLaysOpenOneRecord) {
    const auto result = runCli({"show", "-t", "1", "--record", "2", path});
    EXPECT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);
    // Record numbers start at 1, so record 2 begins after one record of 559 bytes.
    EXPECT_EQ(line, "Record 2: " + path + ", offset 559, 559 bytes");
    // The line between the heading and the table is passed over unchecked.
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "Column\tTitle\tOffset\tSize\tBytes\tText");
    std::getline(lines, line);
    // Columns are numbered from 1 here, whereas csvColumn counts from 0.
    EXPECT_EQ(line, "1\twBillVersion\t0\t2\t00 00\t0x0000");
    std::getline(lines, line);
    EXPECT_EQ(line, "2\twSSID\t2\t2\t00 0C\t12");
    EXPECT_NE(result.out.find("\tdwFee\t335\t4\tFF FF FF FD\t-3\n"), std::string::npos);
    // The dump: 16 bytes a line, 559 bytes in 35 lines.
    EXPECT_NE(result.out.find("\n000000  00 00 00 0C 00 00"), std::string::npos);
    // 559 is 34 * 16 + 15, so the last line starts at 544, which is 0x220, and holds 15 bytes. A
    // line at 0x230, or 560, would lie past the end of the record.
    EXPECT_NE(result.out.find("\n000220  00 00"), std::string::npos);
    EXPECT_EQ(result.out.find("\n000230"), std::string::npos);
}

TEST_F(QueryCommands, ShowSaysWhatTheColumnsMean) {
    const auto result = runCli({"show", "-t", "1", "--record", "2", path});
    ASSERT_EQ(result.status, 0) << result.err;
    // After the last field (dwFee is not the last) and before the dump, one line per column
    // that has a note; the columns without one (wBillVersion) have no line.
    const std::size_t notes = result.out.find("\n\nColumn\tTitle\tNote\n");
    // Has to stop the test on failure, since substr below throws when given npos.
    ASSERT_NE(notes, std::string::npos) << result.out;
    EXPECT_GT(notes, result.out.find("\tdwFee\t"));
    EXPECT_LT(notes, result.out.find("\n000000  "));
    // The field table above also lists wBillVersion, so the search for its absence must be limited
    // to the part from the notes on.
    const std::string listed = result.out.substr(notes);
    EXPECT_NE(listed.find("\n8\tsdnOpNo\tthe calling number\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("\n30\ttAnswerTime\twhen the call was answered\n"), std::string::npos);
    EXPECT_EQ(listed.find("\twBillVersion\t"), std::string::npos);
}

TEST(ShowCommand, ABlockRecordNamesItsBlockAndKind) {
    // One block of entry 8 ("VELKOR GB") holding a record of kind 0x40 (106 bytes) at 20.
    ByteVector block(2048, 0);
    // The two bytes hold 126, the offset just past the record, high byte first.
    test::put(block, 13, {0x00, 20 + 106});
    block[20] = 0x40;
    // Block offset 21 is offset 1 within the record, which is the offset that show must print for
    // this field.
    test::put(block, 21, {0, 0, 0, 7});  // sequenceNumber
    TempDir dir;
    const std::string path = dir.write("gb.bill", block);
    const auto result = runCli({"show", "-t", "8", "-r", "1", path});
    EXPECT_EQ(result.status, 0) << result.err;
    // The offset of 20 is counted from the start of the file; as this is block 0, it equals the
    // place in the block.
    EXPECT_EQ(
        result.out.rfind("Record 1: " + path + ", offset 20, 106 bytes, block 0, kind 0x40\n", 0),
        0u)
        << result.out;
    EXPECT_NE(result.out.find("\n2\tsequenceNumber\t1\t4\t00 00 00 07\t7\n"), std::string::npos)
        << result.out;
}

TEST_F(QueryCommands, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    // A wrong command line gives status 2. Asking for record 6 of 5 is a valid command that the
    // input cannot meet, and gives 1.
    const std::vector<Case> cases{
        {{"decode", "-t", "1", "--where", "nosuch=1", path},
         2,
         "tallyscope-cli: --where: 'nosuch=1' is not TITLE=VALUE"},
        {{"decode", "-t", "1", "--where", "wSSID<ten", path},
         2,
         "tallyscope-cli: --where: column wSSID holds numbers, and 'ten' is not one\n"},
        {{"decode", "-t", "1", "--sort", "wSSID,nosuch", path},
         2,
         "tallyscope-cli: --sort: no column 'nosuch' in this record type\n"},
        {{"counts", "-t", "1", path}, 2, "tallyscope-cli: counts needs --column\n"},
        {{"counts", "-t", "1", "-c", "nosuch", path},
         2,
         "tallyscope-cli: no column 'nosuch' in this record type\n"},
        {{"counts", "-t", "1", "-c", "wSSID", "--top", "0", path},
         2,
         "tallyscope-cli: --top takes a count from 1, not '0'\n"},
        {{"show", "-t", "1", path}, 2, "tallyscope-cli: show needs --record\n"},
        {{"show", "-t", "1", "-r", "x", path},
         2,
         "tallyscope-cli: --record takes a record number from 1, not 'x'\n"},
        {{"show", "-t", "1", "-r", "6", path},
         1,
         "tallyscope-cli: there is no record 6: the input holds 5\n"},
        {{"show", "-t", "1", "-r", "1", "--format", "xml", path},
         2,
         "tallyscope-cli: unknown option --format\n"},
    };
    for (const Case& c : cases) {
        const auto result = runCli(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        // Only the start of the message is compared, because the first case leaves out the rest of
        // its line.
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
        // An error must not leave part of a table on standard output.
        EXPECT_EQ(result.out, "") << c.args[0];
    }
}

}  // namespace
}  // namespace tallyscope
