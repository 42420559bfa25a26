// The converter end to end, through its real binary.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;
using test::TempDir;

// Builds zeroed records of 559 bytes with 01 and the record number at offset 2. Read as a two-byte
// number in network order that is 256, 257 and so on, which lets the tests tell records apart and
// see the byte order. The number has one byte, so keep records at 256 or fewer.
ByteVector sunFile(int records) {
    ByteVector file(559 * records, 0);
    for (int r = 0; r < records; ++r) {
        test::put(file, r * 559 + 2, {0x01, r});
    }
    return file;
}

TEST(Cli, TypesListsEveryEntryInIndexOrder) {
    const auto result = runCli({"types"});
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can match at the very start alone, so this is a prefix test, used
    // throughout these tests. It pins the first two entries and their order.
    EXPECT_EQ(result.out.rfind("0\tHALVEX CX1 V2.0.0.4 SC\n1\tHALVEX CX1 V2.0.0.4 SUN\n", 0), 0u);
    EXPECT_NE(result.out.find("11\tVELKOR GB -ShangHai\n"), std::string::npos);
}

TEST(Cli, DecodeWritesCsvToStandardOutputAndTheStatusToStandardError) {
    TempDir dir;
    const std::string path = dir.write("a.bill", sunFile(2));
    const auto result = runCli({"decode", "--type", "HALVEX CX1 V2.0.0.4 SUN", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("wBillVersion,wSSID,dwBillID,", 0), 0u);
    // The bytes 01 00 give 256 here because network order is the default. The leading line end
    // ties the match to the start of a row.
    EXPECT_NE(result.out.find("\r\n0x0000,256,0x00000000,0,0,0,0,,0,,"), std::string::npos);
    EXPECT_NE(result.out.find("\r\n0x0000,257,"), std::string::npos);
    // The title row and two records.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 3);
    // The status goes to standard error so that redirected tables stay free of it. EF BC 9A is the
    // full-width colon in UTF-8, and no space or line end stands between the count and the words
    // after it.
    EXPECT_EQ(result.err, "Total count of records:2Bill's File is\xEF\xBC\x9A" + path + "\n");
}

TEST(Cli, FolderAndFilesIntoOneTable) {
    TempDir dir;
    dir.write("b.bill", sunFile(1));
    dir.write("a.bill", sunFile(2));
    // A file outside the folder, of a name no other run of the tests shares.
    TempDir elsewhere;
    const std::string extra = elsewhere.write("extra.bill", sunFile(3));
    // The output lies inside the folder that is read. The exact message below shows that it adds
    // neither a record nor a warning.
    const auto result =
        runCli({"decode", "-t", "1", "-o", dir.file("out.xml"), "-f", "xml", dir.path(), extra});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string xml = test::readFile(dir.file("out.xml"));
    // Six records of 1 + 2 + 3 from the three files. Each takes 112 column lines and 3 more, and 6
    // lines frame the document: 6 + 6 * 115 = 696.
    EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n'), 6 + 6 * (112 + 3));
    // The count covers the whole run, while the path is that of the last file, here the one named
    // after the folder.
    EXPECT_EQ(result.err, "Total count of records:6Bill's File is\xEF\xBC\x9A" + extra + "\n");
}

TEST(Cli, ByteOrderIsAStartUpSetting) {
    TempDir dir;
    const std::string path = dir.write("a.bill", sunFile(1));
    // 01 00 read with the low byte first is 1, so this expectation holds on a little-endian
    // machine.
    const auto machine = runCli({"decode", "-t", "1", "--byte-order", "machine", path});
    EXPECT_NE(machine.out.find("\r\n0x0000,1,"), std::string::npos);
    const auto network = runCli({"decode", "-t", "1", "--byte-order=network", path});
    EXPECT_NE(network.out.find("\r\n0x0000,256,"), std::string::npos);
}

// Status 2 stands for a command line that cannot be run and status 1 for a file that cannot be
// read or written. A new message needs a row here with the right one of the two.
TEST(Cli, ExitStatusesAndMessages) {
    TempDir dir;
    const std::string good = dir.write("a.bill", sunFile(1));
    struct Case {
        std::vector<std::string> args;
        int status;
        // Compared as a prefix, so a row may stop early. Rows ending in a line feed pin the whole
        // line: for --bogus=3 the message must not repeat the value.
        std::string errorStart;
    };
    // Limits are tested just outside the range: 22 is one past the last type index, and 0 and 257
    // enclose the 1 to 256 of --threads. /dev/full can be opened but refuses the data, so that row
    // reaches an error on writing rather than on opening.
    const std::vector<Case> cases = {
        {{}, 2, "tallyscope-cli: no command given"},
        {{"frobnicate"}, 2, "tallyscope-cli: unknown command 'frobnicate'"},
        {{"decode", good}, 2, "tallyscope-cli: decode needs --type"},
        {{"decode", "-t", "22", good}, 2, "tallyscope-cli: unknown record file type '22'"},
        {{"decode", "-t", "1"}, 2, "tallyscope-cli: decode needs at least one PATH"},
        {{"decode", "-t", "1", "-f", "pdf", good}, 2, "tallyscope-cli: unknown format 'pdf'"},
        {{"decode", "-t", "1", "--byte-order", "big", good}, 2, "tallyscope-cli: --byte-order"},
        {{"decode", "-t", "1", "--today", "2023-13-01", good}, 2, "tallyscope-cli: --today"},
        {{"decode", "-t", "1", "--threads", "0", good},
         2,
         "tallyscope-cli: --threads takes a number from 1 to 256"},
        {{"decode", "-t", "1", "--threads=2x", good}, 2, "tallyscope-cli: --threads takes"},
        {{"decode", "-t", "1", "--threads", "257", good}, 2, "tallyscope-cli: --threads takes"},
        {{"decode", "-t", "1", "--bogus", good}, 2, "tallyscope-cli: unknown option --bogus"},
        {{"decode", "-t", "1", "-o"}, 2, "tallyscope-cli: option -o needs a value"},
        {{"decode", "-t", "1", "--bogus=3", good}, 2, "tallyscope-cli: unknown option --bogus\n"},
        {{"decode", "-t", "1", "-x", good}, 2, "tallyscope-cli: unknown option -x\n"},
        {{"decode", "-t", "1", "--t", "1", good},
         2,
         "tallyscope-cli: option --t is ambiguous (--type, --today, --threads)"},
        {{"decode", "-t", "1", "--help=yes", good}, 2, "tallyscope-cli: option --help takes no"},
        {{"decode", "-t", "1", "--output"}, 2, "tallyscope-cli: option --output needs a value"},
        {{"decode", "-t", "1", "-o", "", good}, 2, "tallyscope-cli: option --output needs a value"},
        {{"types", "extra"}, 2, "tallyscope-cli: types takes no argument 'extra'"},
        {{"--bogus"}, 2, "tallyscope-cli: unknown option --bogus"},
        {{"decode", "-t", "1", dir.file("missing")},
         1,
         "tallyscope-cli: Cannot open file " + dir.file("missing")},
        {{"decode", "-t", "1", "-o", "/no/such/dir/out.csv", good},
         1,
         "tallyscope-cli: Cannot write file /no/such/dir/out.csv: No such file or directory"},
        {{"decode", "-t", "1", "-o", "/dev/full", good},
         1,
         "tallyscope-cli: Cannot write file /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        const auto result = runCli(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err.rfind(c.errorStart, 0), 0u) << result.err;
        // The hint names a command once a known one was given; for "frobnicate", "--bogus" and the
        // empty argument list it stays general. The emptiness checks keep args[0] from being read
        // in the last case.
        if (c.status == 2) {
            // One line says what is wrong, the next where to look; no usage text follows.
            const std::string command = !c.args.empty() && c.args[0] == "decode"  ? " decode"
                                        : !c.args.empty() && c.args[0] == "types" ? " types"
                                                                                  : "";
            const std::string hint =
                "Try 'tallyscope-cli" + command + " --help' for more information.\n";
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
            EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), hint);
            // A refused command line must not leave half a table in a pipe.
            EXPECT_EQ(result.out, "");
        }
    }
}

TEST(Cli, EveryOptionFormGivesTheSameTable) {
    TempDir dir;
    const std::string path = dir.write("a.bill", sunFile(2));
    const std::string dashed = dir.write("-dashed.bill", sunFile(2));
    const auto expected = runCli({"decode", "--type", "1", path});
    ASSERT_EQ(expected.status, 0) << expected.err;
    // Short options with the value attached or apart, long ones with "=", an abbreviation and
    // options after the path. "--ty" is accepted because it fits --type alone, while "--t" would
    // be ambiguous. Seven threads for two records must not change the order of rows.
    const std::vector<std::vector<std::string>> forms = {
        {"decode", "-t1", path},
        {"decode", "-t", "1", path},
        {"decode", "--type=1", path},
        {"decode", "--ty", "1", path},
        {"decode", path, "-t", "1"},
        {"decode", "-t1", "-fcsv", "--byte-order=network", path},
        {"decode", "-t", "HALVEX CX1 V2.0.0.4 SUN", "-o", "-", path},
        {"decode", "-t1", "--threads", "1", path},
        {"decode", "-t1", "--threads=7", path},
    };
    for (const auto& args : forms) {
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // Each form has at least three arguments, so args[1] and args[2] exist; keep that when
        // adding one.
        EXPECT_EQ(result.out, expected.out) << args[1] << " " << args[2];
    }
    // After "--" a name that starts with "-" is a path.
    const auto afterDashes = runCli({"decode", "-t", "1", "--", dashed});
    EXPECT_EQ(afterDashes.status, 0) << afterDashes.err;
    // Both files hold the same records, so the one expected table serves for either.
    EXPECT_EQ(afterDashes.out, expected.out);
}

// The input does not exist, so the run fails after the output was named. The old file must come
// through whole, which means it may not be emptied before the export has succeeded.
TEST(Cli, FailedExportLeavesTheOldFile) {
    TempDir dir;
    const std::string out = dir.write("out.csv", "old contents");
    const auto result = runCli({"decode", "-t", "1", "-o", out, dir.file("missing")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::readFile(out), "old contents");
}

TEST(Cli, HelpAndVersion) {
    // Help wins over what is missing: decode without a type or a path would otherwise end with
    // status 2.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"-h"},
                                                                  {"help"},
                                                                  {"decode", "--help"},
                                                                  {"decode", "-t", "1", "-h"},
                                                                  {"types", "--help"}}) {
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("Usage: tallyscope-cli", 0), 0u);
        EXPECT_NE(result.out.find("  -V, --version             show the version\n"),
                  std::string::npos);
    }
    const auto decodeHelp = runCli({"decode", "--help"});
    // The range shown must agree with the type list; index 22 is refused as unknown in the table
    // of errors.
    EXPECT_NE(decodeHelp.out.find("  -t, --type T              type index 0-21 or entry text"),
              std::string::npos);
    EXPECT_NE(decodeHelp.out.find("      --today YYYY-MM-DD    the date HK dates"),
              std::string::npos);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"-V"}, {"decode", "-V"}, {"types", "--version"}}) {
        const auto version = runCli(args);
        EXPECT_EQ(version.status, 0);
        // The std::string is needed on the left, since two character arrays cannot be added. The
        // whole output is compared, so nothing else may be printed.
        EXPECT_EQ(version.out, std::string("tallyscope-cli ") + TALLYSCOPE_VERSION + "\n");
    }
}

}  // namespace
}  // namespace tallyscope
