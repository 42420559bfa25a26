/*
 * Runs the converter's calls, layout, decode and counts commands on small files built on the spot
 * and checks exit status, standard output and standard error. Input comes either from
 * MixedArchive, whose sample files are generated from fixed seeds, or from bytes laid down by hand
 * at known offsets, so that the expected row can be worked out on paper. Each test has its own
 * temporary folder and shares no state with the others. Generated values are not spelled out here,
 * so those tests cut the output into cells with csvRows and check properties; hand-made input is
 * compared as text, line ends included.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;

// Splits on line feeds and commas and knows nothing of quotes, so a quoted cell such as "Toll,
// long" would come back as two cells and shift the columns after it. Use it just for output whose
// cells hold no comma. Empty cells are kept: "a,,b" gives three cells, and an empty line gives one
// empty cell.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline removes the line feed but leaves the carriage return of the CSV line end, which
        // would otherwise stick to the last cell, as in "problems\r".
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> cells;
        std::size_t begin = 0;
        while (true) {
            const std::size_t comma = line.find(',', begin);
            // For the last cell comma is npos; npos - begin is still far longer than the line, and
            // substr cuts it off at the end of the text.
            cells.push_back(line.substr(begin, comma - begin));
            if (comma == std::string::npos) {
                break;
            }
            begin = comma + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

// A folder with three sample files of 50 records each, of entries 0, 13 and 8, and one file that
// fits no type. The folder is a member, so it exists before the constructor body writes into it
// and lives as long as the archive.
struct MixedArchive {
    test::TempDir dir;
    MixedArchive() {
        const std::pair<const char*, int> files[] = {{"a.bill", 0}, {"b.bill", 13}, {"c.bill", 8}};
        int seed = 7;
        for (const auto& [name, entry] : files) {
            // The seeds run 7, 8, 9 in file order, so adding a file in front changes the sample
            // values of those after it.
            samples::writeFile(dir.file(name), samples::sampleFile(test::entry(entry), 50, seed++));
        }
        dir.write("d.bill", std::string(777, 'z'));
    }
};

TEST(CallsCommand, AMixedFolderIsReadFileByFileAndTheFileOfNoTypeNamed) {
    MixedArchive archive;
    const auto result = runCli({"calls", "-q", archive.dir.path()});
    // One skipped file is enough for status 1, although the other three are still read and their
    // calls printed.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(archive.dir.file("d.bill") + ": skipped, no type fits"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("tallyscope-cli: 1 of 4 files skipped: no clear type\n"),
              std::string::npos)
        << result.err;
    const auto rows = csvRows(result.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].size(), 18u);
    EXPECT_EQ(rows[0][0], "file");
    EXPECT_EQ(rows[0][17], "problems");
    std::set<std::string> entries;
    std::map<std::string, int> perEntry;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // Cell 2 holds the entry index and cell 3 the start, so these positions must move together
        // with the column order checked above.
        entries.insert(rows[r][2]);
        ++perEntry[rows[r][2]];
        EXPECT_FALSE(rows[r][3].empty()) << result.out;  // every sample call has a start
    }
    // Set equality also rules out rows from d.bill under some other entry.
    EXPECT_EQ(entries, (std::set<std::string>{"0", "13", "8"}));
    EXPECT_EQ(perEntry["0"], 50);
    EXPECT_EQ(perEntry["13"], 50);

    // A list of types restricts the choice: the GB file then fits none of them.
    const auto listed = runCli({"calls", "-q", "-t", "0,13", archive.dir.path()});
    // With 0 and 13 alone allowed, c.bill (entry 8) joins d.bill among the skipped files, hence 2
    // of 4.
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.err.find("2 of 4 files skipped"), std::string::npos) << listed.err;
}

// The two orders differ once lengths differ: as texts "9" comes after "60" and would pass the
// filter, while as numbers 9 is below 60 and must be dropped.
TEST(CallsCommand, WhereAndSortCompareValuesNotTexts) {
    MixedArchive archive;
    const auto result =
        runCli({"calls", "-q", "--sort", "@duration:desc", "--where", "@duration>=60", "--columns",
                "duration,start", archive.dir.file("b.bill")});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto rows = csvRows(result.out);
    // The title row and at least three calls. Without this the loop below could pass on an empty
    // table and prove nothing.
    ASSERT_GT(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"duration", "start"}));
    // Larger than the sample durations, so the first row passes the descending check.
    double last = 1e18;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const double duration = std::stod(rows[r][0]);
        EXPECT_LE(duration, last);
        EXPECT_GE(duration, 60);
        last = duration;
    }
    const auto byStart = runCli(
        {"calls", "-q", "--sort", "@start", "--columns", "start", archive.dir.file("b.bill")});
    const auto starts = csvRows(byStart.out);
    // Starts at 2 because row 0 is the title and each row is compared with the one before it.
    for (std::size_t r = 2; r < starts.size(); ++r) {
        EXPECT_LE(starts[r - 1][0], starts[r][0]);  // ISO times sort as text too
    }
    const auto bad = runCli({"calls", "--where", "@duration>soon", archive.dir.file("b.bill")});
    // A value that cannot be compared with a duration is a mistake in the command line, so the
    // status is 2 and not the 1 of a skipped file.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("'soon' is no number"), std::string::npos) << bad.err;
}

// Prints a user's layout with the layout command, saves what was printed and decodes the same data
// with both files. Equal results show that roles, units and decodings survive the printing.
TEST(CallsCommand, AUserLayoutWithRolesRoundTripsThroughLayout) {
    test::TempDir dir;
    // A column line gives index, title, offset, length and decoding, then the options. The lengths
    // 4+1+1+3+2+5 fill the 16 bytes of the record exactly.
    const std::string layout = dir.write("mine.layout",
                                         "entry \"My switch\"\n"
                                         "record 16\n"
                                         "0 caller 0 4 bcd-high-first role=calling personal "
                                         "note=\"who called\"\n"
                                         "1 month 4 1 decimal role=start.month\n"
                                         "2 day 5 1 decimal role=start.day\n"
                                         "3 hms 6 3 three-decimals role=start.time\n"
                                         "4 secs 9 2 decimal role=duration unit=ds\n"
                                         "5 rest 11 5 hex-bytes\n");
    // 1 March 10:22:05, 1250 tenths of a second.
    dir.write("calls.bill",
              test::ByteVector{0x13, 0x81, 0x23, 0x45, 3, 1, 10, 22, 5, 0x04, 0xE2, 0, 0, 0, 0, 0});
    const auto printed = runCli({"layout", "--layout", layout, "-t", "My switch"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("role=start.time"), std::string::npos) << printed.out;
    const std::string again = dir.write("again.layout", printed.out);
    for (const std::string& file : {layout, again}) {
        const auto result =
            runCli({"calls", "-q", "--layout", file, "-t", "My switch", "--today", "2025-06-01",
                    "--columns", "start,end,duration,calling", dir.file("calls.bill")});
        ASSERT_EQ(result.status, 0) << result.err;
        // The record holds no year; 2025 comes from --today. The duration bytes 04 E2 are 1250,
        // which unit=ds turns into 125 seconds, and 10:22:05 plus 2 minutes 5 seconds gives the
        // end 10:24:10. The four bcd bytes 13 81 23 45 read as 13812345.
        EXPECT_EQ(result.out,
                  "start,end,duration,calling\r\n"
                  "2025-03-01T10:22:05,2025-03-01T10:24:10,125,13812345\r\n");
    }
}

TEST(CallsCommand, TextThatNeedsQuotingIsQuotedAndJsonIsTyped) {
    test::TempDir dir;
    // An AMA text line: a caller with a comma, 1 March 10:22:05, 2 minutes 5 seconds.
    std::string line(284, ' ');
    // Overwrites in place, replacing as many characters as it puts in, so the line stays 284 long
    // and the later offsets still hold.
    auto put = [&line](std::size_t at, std::string_view text) {
        line.replace(at, text.size(), text);
    };
    put(25, "138,\"12");
    put(41, "\xB1\xB1");  // GBK for U+5317
    put(61, "3");
    put(64, "1");
    put(67, "10");
    put(70, "22");
    put(73, "5");
    put(76, "2");
    put(81, "5");
    // The second line is all blanks: it still counts as record 2, but its fields have no value.
    dir.write("text.bill", line + "\r\n" + std::string(284, ' ') + "\r\n");
    const auto csv =
        runCli({"calls", "-q", "-t", "15", "--today", "2025-06-01", "--columns",
                "record,calling,called,start,duration,answered", dir.file("text.bill")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The comma and the quote inside the caller force quoting, and the inner quote is doubled. The
    // GBK bytes B1 B1 come out as the UTF-8 bytes E5 8C 97.
    EXPECT_EQ(csv.out,
              "record,calling,called,start,duration,answered\r\n"
              "1,\"138,\"\"12\",\xE5\x8C\x97,2025-03-01T10:22:05,125,true\r\n"
              "2,,,,,\r\n");
    const auto jsonl =
        runCli({"calls", "-q", "-t", "15", "--today", "2025-06-01", "-f", "jsonl", "--columns",
                "record,calling,start,duration,answered", dir.file("text.bill")});
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    // Numbers and booleans stand without quotes, and a missing value is null rather than an empty
    // string, so a reader can tell it from real text.
    EXPECT_EQ(jsonl.out,
              "{\"record\":1,\"calling\":\"138,\\\"12\",\"start\":\"2025-03-01T10:22:05\","
              "\"duration\":125,\"answered\":true}\n"
              "{\"record\":2,\"calling\":null,\"start\":null,\"duration\":null,"
              "\"answered\":null}\n");
}

TEST(CallsCommand, DecodeTakesRolesAndComparesThemByValue) {
    test::TempDir dir;
    // Three AMA records after the 105-byte header: starts 1-10, 1-14 and 1-2, durations 9 min
    // 35 s, 96 min 35 s and 10 min.
    test::ByteVector file(105, 0);
    // Chosen so that text order and value order disagree: as texts "1-10" comes before "1-2", and
    // "9minutes" sorts after "96minutes".
    const int starts[][2] = {{1, 10}, {1, 14}, {1, 2}};
    const int durations[][2] = {{9, 35}, {96, 35}, {10, 0}};
    for (int r = 0; r < 3; ++r) {
        test::ByteVector record(64, 0);
        test::put(record, 26, {starts[r][0], starts[r][1], 8, 0, 0});
        test::put(record, 31, {0, durations[r][0], durations[r][1]});
        file.insert(file.end(), record.begin(), record.end());
    }
    const std::string path = dir.write("ama.bill", file);
    // Takes its arguments by value, since it puts the shared options in front and the path behind
    // them.
    auto decode = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"decode", "-q", "-t", "13", "--today", "2025-06-01"});
        args.push_back(path);
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    };
    EXPECT_EQ(decode({"--sort", "@duration:desc", "--columns", "@duration"}),
              "bCallDur\r\n96minutes 35seconds\r\n10minutes 0seconds\r\n9minutes 35seconds\r\n");
    EXPECT_EQ(decode({"--sort", "@start", "--columns", "@start"}),
              "tCallStartTime\r\n1-2 8:0:0\r\n1-10 8:0:0\r\n1-14 8:0:0\r\n");
    // Both conditions must hold. The durations are 575, 5795 and 600 seconds, so the first drops
    // 1-10; the second drops 1-14, which leaves 1-2 at exactly 600.
    EXPECT_EQ(decode({"--where", "@duration>=600", "--where", "@start<2025-01-12", "--columns",
                      "@start"}),
              "tCallStartTime\r\n1-2 8:0:0\r\n");  // 10 min from 2 January
    // The title sort orders the texts, as it always has.
    EXPECT_EQ(decode({"--sort", "tCallStartTime", "--columns", "@start"}),
              "tCallStartTime\r\n1-10 8:0:0\r\n1-14 8:0:0\r\n1-2 8:0:0\r\n");
    const auto counts = runCli({"counts", "-t", "13", "--column", "@duration", path});
    EXPECT_EQ(counts.status, 0) << counts.err;
    EXPECT_NE(counts.out.find("96minutes 35seconds\t1\t"), std::string::npos) << counts.out;
}

TEST(CallsCommand, DecodeNamesCodesFromValuesTablesAndANamesFile) {
    test::TempDir dir;
    // The table names codes 1 and 2 but not 3, so the third record shows that a code without a
    // name is printed as it is.
    const std::string layout = dir.write("coded.layout",
                                         "entry \"Coded\"\n"
                                         "record 2\n"
                                         "values kinds\n"
                                         "1 \"Local call\"\n"
                                         "2 \"Toll, long\"\n"
                                         "0 kind 0 1 decimal values=kinds\n"
                                         "1 n 1 1 decimal\n");
    const std::string data = dir.write("a.bill", test::ByteVector{1, 5, 2, 5, 3, 5});
    auto decode = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"decode", "-q", "--layout", layout, "-t", "Coded"});
        args.push_back(data);
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    };
    EXPECT_EQ(decode({}), "kind,n\r\n1,5\r\n2,5\r\n3,5\r\n");  // codes unless asked
    EXPECT_EQ(decode({"--names"}), "kind,n\r\nLocal call,5\r\n\"Toll, long\",5\r\n3,5\r\n");
    // The first 36 characters end right after the "_file" key, before the path of the temporary
    // folder.
    EXPECT_EQ(decode({"--names", "-f", "jsonl"}).substr(0, 36),
              "{\"kind\":\"Local call\",\"n\":\"5\",\"_file\"");
    // A names file names codes of built-in types, by entry and title.
    const std::string names = dir.write("names.txt",
                                        "# entry title code text\n"
                                        "13 bCallInd 0 \"none\"\n"
                                        "0 wSSID 1 \"other type\"\n");
    // The 105-byte header and one record of zeros. Code 0 becomes "none" in bCallInd, while
    // bBasicLen keeps its 0 because names apply to the title they are given for.
    test::ByteVector ama(105 + 64, 0);
    const std::string path = dir.write("ama.bill", ama);
    const auto named = runCli({"decode", "-q", "-t", "13", "--names-file", names, "--columns",
                               "bCallInd,bBasicLen", path});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "bCallInd,bBasicLen\r\nnone,0\r\n");
    const std::string bad = dir.write("bad.txt", "13 noSuchTitle 0 \"x\"\n");
    const auto refused = runCli({"decode", "-q", "-t", "13", "--names-file", bad, path});
    // The command line itself is fine and the fault lies in a file's contents, so the status is 1;
    // the message gives that file and its line.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(bad + ":1: entry 13 has no column 'noSuchTitle'"), std::string::npos)
        << refused.err;
}

}  // namespace
}  // namespace tallyscope
