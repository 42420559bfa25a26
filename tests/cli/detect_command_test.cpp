// detect through the real binary: the listing, the JSON lines, and the exit status.
#include <gtest/gtest.h>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

// Runs the built converter on files made in a temporary folder and compares what it prints and
// returns with fixed text. The first two tests give sample records of a known type and expect that
// type first, in the listing and then in JSON. The last one covers input that fits nothing, a file
// that is not there and a call without files. Expected output is mostly matched as a prefix, so
// later reasons and candidates may change freely.
TEST(DetectCommand, ListsTheBestCandidateFirstWithItsReasons) {
    TempDir dir;
    const std::string path =
        dir.write("sun.bill", samples::sampleFile(test::entry(5), 4, 9, test::context()));
    const auto result = runCli({"detect", "--today", "2023-06-01", path});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string expected = path +
                                 "\n  score 100  entries 1, 3, 5 \"HALVEX CX1 V2.0.0.4 SUN\", "
                                 "network order\n    559 n bytes (n = 4); BCD digits valid in ";
    // rfind with position 0 can match only at the very start, so a better-placed candidate or any
    // leading output fails the test.
    EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
}

TEST(DetectCommand, JsonIsOneObjectPerLineAndFile) {
    TempDir dir;
    const std::string hk =
        dir.write("hk.bill", samples::sampleFile(test::entry(6), 3, 2, test::context()));
    const std::string empty = dir.write("empty.bill", std::string());
    const auto result = runCli({"detect", "--json", "--today=2023-06-01", hk, empty});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string hkLine =
        "{\"file\": \"" + hk +
        "\", \"candidates\": [{\"entries\": [6], \"byte_order\": \"network\", "
        "\"byte_order_undecided\": true, \"score\": 100, "
        "\"reasons\": [\"128 n + 128 bytes (n = 3)\", ";
    EXPECT_EQ(result.out.rfind(hkLine, 0), 0u) << result.out;
    const std::string emptyLine = "{\"file\": \"" + empty + "\", \"candidates\": []}\n";
    // Two files, two line ends: a file without candidates still gets its line.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
    EXPECT_NE(result.out.find("\n" + emptyLine), std::string::npos);
}

TEST(DetectCommand, SaysWhenNoTypeFitsAndGoesOnAfterAMissingFile) {
    TempDir dir;
    const std::string text = dir.write("notes.txt", std::string(3000, 'x') + "\n");
    const auto result = runCli({"detect", dir.file("missing.bill"), text});
    // The missing file decides the exit status even though the file after it is still examined.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tallyscope-cli: Cannot open file " + dir.file("missing.bill") + "\n");
    EXPECT_EQ(result.out.rfind(text + "\n  no type fits\n", 0), 0u) << result.out;
    EXPECT_EQ(runCli({"detect"}).status, 2);
}

}  // namespace
}  // namespace tallyscope
