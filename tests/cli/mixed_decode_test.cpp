/*
 * Checks decoding with automatic type detection over a folder that mixes record types. Sample
 * files of two types and one file that fits none are written to a temporary folder and decoded
 * through the command line. Without an output folder the run is refused; with one, each type's
 * output must equal a separate decode of its files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;

TEST(MixedDecode, AFolderOfSeveralTypesGivesOneOutputPerType) {
    test::TempDir dir;
    const std::string in = dir.file("in");
    ASSERT_EQ(runCli({"--version"}).status, 0);
    std::filesystem::create_directory(in);
    // Two files share entry 13, so its output has to join several inputs, while entry 0 has a
    // single file.
    const std::pair<const char*, int> files[] = {{"a.bill", 0}, {"b.bill", 13}, {"c.bill", 13}};
    int seed = 3;
    for (const auto& [name, entry] : files) {
        samples::writeFile(in + "/" + name, samples::sampleFile(test::entry(entry), 30, seed++));
    }
    dir.write("in/d.bill", std::string(999, 'q'));

    // Standard output could carry just one table, so several types end in status 2 with nothing
    // printed.
    const auto refused = runCli({"decode", "-t", "auto", in});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the inputs are of several types: 0 \"HALVEX CX1 V2.0.0.4 SC\" "
                               "(1 file), 13 \"HALVEX CX1 -TOLVANE - AMA\" (2 files)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");

    const std::string out = dir.file("out");
    const auto result = runCli({"decode", "-q", "-t", "auto", "-o", out, in});
    EXPECT_EQ(result.status, 1);  // the file of no type
    EXPECT_NE(result.err.find(in + "/d.bill: skipped, no type fits"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("1 of 4 files skipped: no clear type"), std::string::npos);
    // Each output is what decoding that type's files alone writes.
    const auto alone0 = runCli({"decode", "-q", "-t", "0", in + "/a.bill"});
    // The files are named in folder order, since the joined output is compared byte for byte.
    const auto alone13 = runCli({"decode", "-q", "-t", "13", in + "/b.bill", in + "/c.bill"});
    EXPECT_EQ(test::readFile(out + "/0-HALVEX-CX1-V2-0-0-4-SC.csv"), alone0.out);
    EXPECT_EQ(test::readFile(out + "/13-HALVEX-CX1-TOLVANE-AMA.csv"), alone13.out);

    // A folder of one type decodes as before, into one file.
    const auto one = runCli({"decode", "-q", "-t", "auto", in + "/b.bill", in + "/c.bill"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, alone13.out);
}

}  // namespace
}  // namespace tallyscope
