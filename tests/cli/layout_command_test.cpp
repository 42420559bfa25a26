// The layout command and --layout, through the real converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;

// Prints the layouts of built-in types, then feeds layouts back in through --layout. The first
// test pins the CSV listing, the second makes a round trip in which a printed layout must decode a
// file exactly as its built-in type does, and the third checks that a faulty or missing layout
// ends the run with status 2 and a message naming the file.
TEST(LayoutCommand, CsvListsEveryColumn) {
    const auto result = runCli({"layout", "--type", "6", "--format", "csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    // One title line and 40 columns, numbered 0 to 39.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 41);
    EXPECT_TRUE(
        result.out.starts_with("column,title,offset,size,decoding,order,shift,mask,width,kinds\r\n"
                               "0,RECCD,0,2,hex0x,,,,,\r\n"
                               "1,ORIGDATE,2,2,hk-date,,,,,\r\n"))
        << result.out;
    // The line ends on both sides make this match a whole row, not part of a longer one.
    EXPECT_NE(result.out.find("\r\n5,dwCALLDUR,12,4,decimal,little,,,,\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("\r\n18,Cfi,57,1,hex,,1,0x03,2,\r\n"), std::string::npos);
    const auto gb = runCli({"layout", "--type", "VELKOR GB", "--format", "csv"});
    EXPECT_NE(gb.out.find("\r\n17,LinkNo,60,10,bcd-high-first-e,,,,,not 0x30\r\n"),
              std::string::npos)
        << gb.out;
}

TEST(LayoutCommand, AUserLayoutDecodesThroughTheConverter) {
    test::TempDir dir;
    // The AMA text type read back from its own layout: text framing, the last line without its
    // line end.
    const auto printed = runCli({"layout", "--type", "15"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string layout = dir.write("ama.layout", printed.out);
    std::vector<std::uint8_t> bytes = samples::sampleFile(test::entry(15), 4, 3, test::context());
    bytes.resize(bytes.size() - 2);
    const std::string file = dir.write("calls.txt", bytes);

    // Added types are numbered after the last built-in one, 21, in the order given. The same file
    // named twice makes two types, 22 and 23.
    const auto types = runCli({"types", "--layout", layout, "--layout", layout});
    EXPECT_TRUE(
        types.out.ends_with("21\tHALVEX CX1 V2.0.1.03R2 SC898\n"
                            "22\tHALVEX CX1 -TOLVANE - AMA_TXT\n"
                            "23\tHALVEX CX1 -TOLVANE - AMA_TXT\n"))
        << types.out;
    const auto builtIn = runCli({"decode", "--type", "15", file});
    const auto added = runCli({"decode", file, "--type", "22", "--layout", layout});
    ASSERT_EQ(added.status, 0) << added.err;
    // The title line and four records: the last record counts although its line end was cut off.
    EXPECT_EQ(std::count(added.out.begin(), added.out.end(), '\n'), 5);
    EXPECT_EQ(added.out, builtIn.out);
    EXPECT_EQ(added.err, builtIn.err);
}

TEST(LayoutCommand, ABadLayoutFileStopsBeforeAnythingIsDecoded) {
    test::TempDir dir;
    const std::string layout = dir.write("x.layout", std::string("record 559\n"
                                                                 "0 a 0 2 decimal\n"
                                                                 "1 b 2 2 bcdd\n"));
    const std::string out = dir.file("out.csv");
    // Type 0 is built in and does not need the added layout, yet the error on its third line still
    // stops the run before the output file is created.
    const auto result = runCli({"decode", "--layout", layout, "--type", "0", "-o", out, layout});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallyscope-cli: " + layout + ":3: unknown decoding 'bcdd'\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    const auto missing = runCli({"types", "--layout", dir.file("none.layout")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "tallyscope-cli: " + dir.file("none.layout") +
                               ": cannot open: No such file or "
                               "directory\n");
}

}  // namespace
}  // namespace tallyscope
