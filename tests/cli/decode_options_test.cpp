// decode's choices: the type by its text, the format by the output's name, the columns, the
// encoding, the title row, quiet runs and the warnings about bytes that form no record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "cli/run_program.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;
using test::TempDir;

// Zeroed records of 559 bytes that differ in the number at offset 2, which decodes to 256, 257,
// 258 in network order.
ByteVector sunFile(int records) {
    ByteVector file(559 * records, 0);
    for (int r = 0; r < records; ++r) {
        test::put(file, r * 559 + 2, {0x01, r});
    }
    return file;
}

// Text without a line feed is returned whole, because find then gives npos. Usage errors print a
// second line with a hint, which the tests here leave aside.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(DecodeOptions, TypeByTextInAnyCaseOrByAUniquePart) {
    TempDir dir;
    // No records are needed: the title row is written even for an empty file and already shows
    // which type was chosen.
    const std::string path = dir.write("empty.bill", ByteVector{});
    struct Case {
        std::string type;
        std::string titleStart;  // of the CSV; empty for a usage error
        std::string error;
    };
    // A full match beats a partial one: "VELKOR" is also the start of "VELKOR GB -ShangHai", yet
    // it picks its own entry. Case and outer blanks do not count. A part must fit one entry alone,
    // so "sc863" works and "ama", found in four, is refused with the candidates listed. A lone
    // blank matches nothing rather than everything.
    const std::vector<Case> cases = {
        {"VELKOR", "RecType,PartRecID,", ""},  // the entry text ends in a blank
        {"  velkor gb -shanghai ", "PartType,sequenceNumber,", ""},
        {"sc863", "wBillVersion,", ""},
        {"HALVEX CX1 V2.0.0.4 SUN", "wBillVersion,wSSID,", ""},
        {"ama", "",
         "tallyscope-cli: record file type 'ama' could be 13 'HALVEX CX1 -TOLVANE - AMA', 14 "
         "'HALVEX CX1 -TOLVANE - CAMA', 15 'HALVEX CX1 -TOLVANE - AMA_TXT', 16 'HALVEX CX1 "
         "-TOLVANE - CAMA_TXT'"},
        {"nothing like it", "", "tallyscope-cli: unknown record file type 'nothing like it'"},
        {" ", "", "tallyscope-cli: unknown record file type ' '"},
    };
    for (const Case& c : cases) {
        const auto result = runCli({"decode", "-q", "-t", c.type, path});
        if (c.error.empty()) {
            EXPECT_EQ(result.status, 0) << c.type << ": " << result.err;
            EXPECT_EQ(result.out.rfind(c.titleStart, 0), 0u) << c.type;
        } else {
            EXPECT_EQ(result.status, 2) << c.type;
            EXPECT_EQ(firstLine(result.err).rfind(c.error, 0), 0u) << result.err;
        }
    }
}

// The name's extension decides when no format is given, in any case of letters, and an unknown one
// means CSV. An explicit -f or --format wins over the name.
TEST(DecodeOptions, FormatFollowsTheOutputName) {
    TempDir dir;
    const std::string path = dir.write("a.bill", sunFile(1));
    struct Case {
        std::string name;
        std::vector<std::string> extra;
        // The first bytes tell the formats apart: an xlsx file is a zip archive, which begins with
        // PK, and a database begins with its own signature text.
        std::string start;
    };
    const std::vector<Case> cases = {
        {"a.xml", {}, "<?xml version = \"1.0\" encoding=\"GBK\" ?>\r\n"},
        {"a.HTM", {}, "<html>\r\n"},
        {"a.html", {}, "<html>\r\n"},
        {"a.ndjson", {}, "{\"wBillVersion\":\"0x0000\","},
        {"a.jsonl", {}, "{\"wBillVersion\":\"0x0000\","},
        {"a.xlsx", {}, "PK"},
        {"a.sqlite", {}, "SQLite format 3"},
        {"a.txt", {}, "wBillVersion,"},
        {"a.dat", {}, "wBillVersion,"},
        {"a.xml.d/b", {}, "wBillVersion,"},  // a dot in a folder name is no extension
        {"b.xml", {"-f", "csv"}, "wBillVersion,"},
        {"c.csv", {"--format=XML"}, "<?xml"},
    };
    for (const Case& c : cases) {
        const std::string out = dir.file(c.name);
        if (c.name == "a.xml.d/b") {
            // The folder has to exist before the run, which is expected to write into it.
            ASSERT_EQ(::mkdir(dir.file("a.xml.d").c_str(), 0700), 0);
        }
        std::vector<std::string> args = {"decode", "-t", "1", "-o", out, path};
        // The extra options land after the path, so this also relies on options being accepted
        // there.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = runCli(args);
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_EQ(test::readFile(out).rfind(c.start, 0), 0u) << c.name;
    }
    // Standard output stays comma-separated text.
    EXPECT_EQ(runCli({"decode", "-t", "1", path}).out.rfind("wBillVersion,", 0), 0u);
}

TEST(DecodeOptions, EncodingHeaderColumnsAndQuiet) {
    TempDir dir;
    const std::string path = dir.write("a.bill", sunFile(2));
    // The baseline for the comparisons below; each changes one choice and says what may differ
    // from it.
    const auto plain = runCli({"decode", "-t1", path});
    ASSERT_EQ(plain.status, 0);

    // The encoding named inside the document must follow the option; without it the XML declares
    // GBK.
    const auto xml = runCli({"decode", "-t1", "-f", "xml", "--encoding", "utf-8", path});
    EXPECT_EQ(xml.out.rfind("<?xml version = \"1.0\" encoding=\"UTF-8\" ?>\r\n\r\n<cdrcontent>", 0),
              0u);
    const auto html = runCli({"decode", "-t1", "-f", "html", "-e", "UTF8", path});
    EXPECT_EQ(
        html.out.rfind("<html>\r\n\r\n<head>\r\n\r\n<meta charset=\"utf-8\">\r\n\r\n<title>", 0),
        0u);
    // ASCII cells are the same bytes in both encodings.
    EXPECT_EQ(runCli({"decode", "-t1", "--encoding=utf-8", path}).out, plain.out);

    const auto headless = runCli({"decode", "-t1", "--no-header", path});
    // Drops the title row up to and including its line feed, so the remaining rows must be the
    // same byte for byte.
    EXPECT_EQ(headless.out, plain.out.substr(plain.out.find('\n') + 1));

    // Titles, indexes and ranges can be mixed, and a blank after a comma is ignored. Columns come
    // out in the order asked for, not in table order, and one asked for twice is printed twice:
    // dwBillID, then 0 and 1 from the range, then 1 again.
    const auto chosen = runCli({"decode", "-t1", "--columns", "dwBillID,0-1, 1", path});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out,
              "dwBillID,wBillVersion,wSSID,wSSID\r\n"
              "0x00000000,0x0000,256,256\r\n"
              "0x00000000,0x0000,257,257\r\n");

    const auto quiet = runCli({"decode", "-t1", "--quiet", path});
    EXPECT_EQ(quiet.out, plain.out);
    // The status line disappears too, not just warnings, while the table is unchanged.
    EXPECT_EQ(quiet.err, "");
}

TEST(DecodeOptions, UsageErrorsOfTheNewOptions) {
    TempDir dir;
    const std::string path = dir.write("a.bill", sunFile(1));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Options that contradict each other or the format are refused instead of ignored. The type
    // has 112 columns, so 111 is the last valid index and 112 the first bad one.
    const std::vector<Case> cases = {
        {{"-f", "xlsx"}, "the xlsx format needs --output FILE"},
        {{"-f", "sqlite", "-o", "-"}, "the sqlite format needs --output FILE"},
        {{"--append", "-o", dir.file("a.csv")}, "--append is for the sqlite format"},
        {{"--bom", "-f", "xml"}, "--bom is for the csv format"},
        {{"--bom", "--encoding", "gbk"}, "--bom marks utf-8 text, not gbk"},
        {{"-f", "jsonl", "--encoding", "gbk"}, "the jsonl format is always utf-8"},
        {{"--encoding", "latin1"}, "unknown encoding 'latin1' (gbk or utf-8)"},
        {{"--no-header", "-f", "html"}, "--no-header is for the csv format"},
        {{"--columns", "0,112"}, "column 112 is out of range (0-111)"},
        {{"--columns", "5-2"}, "column range 5-2 runs backwards"},
        {{"--columns", "0,,1"}, "an empty column in the column list"},
        {{"--columns", "noSuchTitle"}, "no column is titled 'noSuchTitle'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"decode", "-t", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(path);
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 2) << c.error;
        // The whole first line is compared, not a prefix, so a change of wording has to be made
        // here as well.
        EXPECT_EQ(firstLine(result.err), "tallyscope-cli: " + c.error);
        EXPECT_EQ(result.out, "");
    }
}

TEST(DecodeOptions, WarnsOfBytesThatFormNoRecord) {
    TempDir dir;
    ByteVector cut = sunFile(2);
    // 1218 bytes in all: two whole records and 100 bytes that are too few for a third.
    cut.resize(cut.size() + 100, 0xEE);
    const std::string cutFile = dir.write("cut.bill", cut);
    const std::string empty = dir.write("empty.bill", ByteVector{});
    const std::string small = dir.write("small.bill", ByteVector(300, 1));
    const std::string whole = dir.write("whole.bill", sunFile(1));
    const auto result =
        runCli({"decode", "-t", "1", "-o", dir.file("out.csv"), cutFile, empty, small, whole});
    // Odd bytes are worth a warning but do not fail the run; the whole records are still written.
    EXPECT_EQ(result.status, 0);
    // Warnings follow the order of the paths. The 300 bytes of small are less than one record, so
    // it gets a message of its own. The total is 2 + 0 + 0 + 1 = 3.
    EXPECT_EQ(result.err, "tallyscope-cli: " + cutFile +
                              ": 100 bytes at the end form no record\n"
                              "tallyscope-cli: " +
                              empty +
                              ": is empty\n"
                              "tallyscope-cli: " +
                              small +
                              ": holds no record of this type (300 bytes)\n"
                              "Total count of records:3Bill's File is\xEF\xBC\x9A" +
                              whole + "\n");
    const std::string csv = test::readFile(dir.file("out.csv"));
    // The title row and three records; files without a record add no line.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

TEST(DecodeOptions, StandardInputIsReadAsOneFile) {
    TempDir dir;
    ByteVector bytes = sunFile(3);
    bytes.resize(bytes.size() + 7, 0);
    const std::string path = dir.write("a.bill", bytes);
    const auto fromFile = runCli({"decode", "-t", "1", "-f", "jsonl", path});
    ASSERT_EQ(fromFile.status, 0);
    // Through a pipe, as from zcat, and redirected from the file itself.
    for (const std::string& feed : {"cat '" + path + "' | ", "< '" + path + "' "}) {
        // A shell is needed for the pipe and the redirection. The single quotes keep blanks in the
        // paths together.
        const std::string command = feed + "'" + TALLYSCOPE_CLI_PATH +
                                    "' decode -t 1 -f jsonl - 2>'" + dir.file("err") + "'";
        ASSERT_EQ(test::runProgram({"sh", "-c", command}, dir.file("out")), 0) << command;
        std::string expected = fromFile.out;
        // Rows name their source file, so the expected text is the file run's with the path
        // replaced by "-". The 9 is the length of "_file":" with its quotes and colon. The loop
        // ends because a replaced place no longer matches.
        for (std::size_t at; (at = expected.find("\"_file\":\"" + path)) != std::string::npos;) {
            expected.replace(at, path.size() + 9, "\"_file\":\"-");
        }
        EXPECT_EQ(test::readFile(dir.file("out")), expected) << feed;
        // The seven extra bytes are noticed on standard input as well, and both messages call it
        // "-".
        EXPECT_EQ(test::readFile(dir.file("err")),
                  "tallyscope-cli: -: 7 bytes at the end form no record\n"
                  "Total count of records:3Bill's File is\xEF\xBC\x9A-\n");
    }
}

}  // namespace
}  // namespace tallyscope
