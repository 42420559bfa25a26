// A cell longer than Excel allows is cut in a workbook, and the converter says so: it counts the
// cut cells, names the first, and fails unless told that cutting is accepted.
#include <gtest/gtest.h>

#include "cli/run_program.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;
using test::TempDir;

constexpr std::size_t kRecord = 60000;
constexpr std::size_t kLongHexBytes = 17000;  // 34,000 hex digits: past Excel's 32,767
constexpr std::size_t kGbkBytes = 40000;      // 20,000 GBK characters: 60,000 UTF-8 bytes

// Two records: an id, a long hex cell, and a long GBK text that is within the limit in
// characters though not in UTF-8 bytes.
struct LongCells {
    std::string layout;
    std::string file;
};

LongCells longCells(const TempDir& dir) {
    LongCells made;
    made.layout = dir.write(
        "long.layout", "record " + std::to_string(kRecord) + "\n0 id 0 1 decimal\n1 big 1 " +
                           std::to_string(kLongHexBytes) + " hex-bytes\n2 name 20000 40000 text\n");
    ByteVector bytes(2 * kRecord, 0xAB);
    for (std::size_t r = 0; r < 2; ++r) {
        bytes[r * kRecord] = static_cast<std::uint8_t>(r + 1);
        for (std::size_t i = 0; i < kGbkBytes; i += 2) {
            bytes[r * kRecord + 20000 + i] = 0xB1;  // 北
            bytes[r * kRecord + 20000 + i + 1] = 0xB1;
        }
    }
    made.file = dir.write("long.bill", bytes);
    return made;
}

// The length in characters of every cell of the first sheet, row by row, through Python's
// zipfile and XML parser.
std::string cellLengths(const TempDir& dir, const std::string& workbook) {
    const std::string script = dir.write(
        "lengths.py",
        std::string("import sys, zipfile, xml.etree.ElementTree as ET\n"
                    "ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
                    "sheet = ET.fromstring(zipfile.ZipFile(sys.argv[1])"
                    ".read('xl/worksheets/sheet1.xml'))\n"
                    "for row in sheet.iter(ns + 'row'):\n"
                    "    print(' '.join(str(len(''.join(t.text or '' for t in c.iter(ns + 't'))))"
                    " for c in row))\n"));
    EXPECT_EQ(test::runProgram({"python3", script, workbook}, dir.file("lengths.out")), 0);
    return test::readFile(dir.file("lengths.out"));
}

TEST(XlsxTruncation, CutCellsAreCountedNamedAndFailTheRun) {
    TempDir dir;
    const LongCells input = longCells(dir);
    const std::string warning =
        "tallyscope-cli: " + dir.file("out.xlsx") +
        ": 2 cells were cut to Excel's 32,767 characters, the first in record 1, column 2 (big)";
    struct Case {
        bool allowed;
        int status;
        std::string message;
    };
    for (const Case& c :
         {Case{false, 1, warning + "; give --allow-truncation to accept cut cells\n"},
          Case{true, 0, warning + "\n"}}) {
        std::vector<std::string> args = {"decode",  "--layout", input.layout, "-t",
                                         "22",      "-q",       "-o",         dir.file("out.xlsx"),
                                         input.file};
        if (c.allowed) {
            args.push_back("--allow-truncation");
        }
        const auto result = runCli(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.message);
        // The workbook is written either way: the GBK text whole, the hex digits cut.
        EXPECT_EQ(cellLengths(dir, dir.file("out.xlsx")), "2 3 4\n1 32767 20000\n1 32767 20000\n");
    }
}

TEST(XlsxTruncation, OtherFormatsAndShortCellsSayNothing) {
    TempDir dir;
    const LongCells input = longCells(dir);
    for (const std::string& target : {dir.file("out.csv"), dir.file("out.jsonl")}) {
        const auto result = runCli(
            {"decode", "--layout", input.layout, "-t", "22", "-q", "-o", target, input.file});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
    const auto usage = runCli({"decode", "--layout", input.layout, "-t", "22", "-q",
                               "--allow-truncation", "-o", dir.file("out.csv"), input.file});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.substr(0, usage.err.find('\n')),
              "tallyscope-cli: --allow-truncation is for the xlsx format");
}

}  // namespace
}  // namespace tallyscope
