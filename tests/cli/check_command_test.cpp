// check through the real binary: the report and the exit status.
#include <gtest/gtest.h>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

// Status 0 needs both halves of the summary at zero: no flagged record and no byte left over.
TEST(CheckCommand, CleanFilesExitZero) {
    TempDir dir;
    const std::string path =
        dir.write("hk.bill", samples::sampleFile(test::entry(6), 5, 3, test::context()));
    const auto result = runCli({"check", "-t", "6", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, path +
                              ": 5 records, no bytes left over\n"
                              "No fault found: 5 records in 1 file, 0 records flagged, 0 bytes "
                              "left over.\n");
}

TEST(CheckCommand, ReportsEachColumnWithItsFirstExamples) {
    TempDir dir;
    auto bytes = samples::sampleFile(test::entry(6), 2, 3, test::context());
    // The second record starts at 256, the offset the report gives, and 24 is the place of the
    // column inside it. Both nibbles of EE are 14, outside the digits, yet the report counts one
    // value, not two.
    bytes[128 + 128 + 24] = 0xEE;  // tCLGNUM of the second record
    // Seven bytes are too few for another record, so they are reported as left over and the record
    // count stays 2.
    bytes.resize(bytes.size() + 7);
    const std::string path = dir.write("hk.bill", bytes);
    const auto result = runCli({"check", "--type=HALVEX CX1 HK", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find(path +
                              ": 2 records, 7 bytes left over at the end\n"
                              "Columns with values outside what their decoding expects:\n"
                              "  tCLGNUM (column 11): 1 value\n    " +
                              path + " record 2, offset 256: EE "),
              std::string::npos)
        << result.out;
    // Matched apart from the text above, because the sample's own bytes follow EE in between.
    EXPECT_NE(result.out.find("(digit nibble 13-15)\nFaults found: 2 records in 1 file, 1 record "
                              "flagged, 7 bytes left over.\n"),
              std::string::npos)
        << result.out;
    // Without a type the command line is incomplete, which gives status 2 instead of the 1 for
    // faults found.
    EXPECT_EQ(runCli({"check", path}).status, 2);
}

TEST(CheckCommand, NamesTheFirstBlockWhoseLengthIsWrong) {
    TempDir dir;
    auto bytes = samples::sampleFile(test::entry(8), 3, 2, test::context());
    // BlockLength of the first block, high byte first. It must be read before the flip below, as
    // it is where the records really end.
    const int end = bytes[13] << 8 | bytes[14];
    // Flipping the lowest bit moves the length by exactly one, up or down, and never carries into
    // byte 13.
    bytes[14] = static_cast<std::uint8_t>(bytes[14] ^ 0x01);
    const int says = bytes[13] << 8 | bytes[14];
    const std::string path = dir.write("gb.bill", bytes);
    const auto result = runCli({"check", "-t", "8", path});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(
        result.out.find("  1 block's records end elsewhere than BlockLength says (first: "
                        "block 0, BlockLength " +
                        std::to_string(says) + ", records end at " + std::to_string(end) + ")\n"),
        std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace tallyscope
