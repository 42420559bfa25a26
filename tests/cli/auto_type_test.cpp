// --type auto (decode, counts, show) through the real binary.
#include <gtest/gtest.h>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

TEST(AutoType, DecodesWithTheClearCandidateAndSaysWhich) {
    TempDir dir;
    const std::string path =
        dir.write("sc.bill", samples::sampleFile(test::entry(0), 6, 4, test::context(false)));
    const auto chosen = runCli({"decode", "--type", "auto", "--today", "2023-06-01", path});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The text stops before the score, whose value is left open.
    EXPECT_EQ(chosen.err.rfind("tallyscope-cli: --type auto: decoding as entry 0 \"HALVEX CX1 "
                               "V2.0.0.4 SC\", machine order (score ",
                               0),
              0u)
        << chosen.err;
    const auto explicitType = runCli({"decode", "-t", "0", "--byte-order", "machine", path});
    // The notice goes to the error stream, so the decoded output can be compared whole with that
    // of a run given the type and byte order by hand.
    EXPECT_EQ(chosen.out, explicitType.out);
}

TEST(AutoType, RefusesWhenNothingFitsOrTheFilesDisagree) {
    TempDir dir;
    std::string text;
    // Repeats the sentence until the file holds at least 8000 bytes of plain text.
    while (text.size() < 8000) {
        text += "Notes on the switch upgrade, nothing that any record file would hold.\n";
    }
    const std::string notes = dir.write("notes.txt", text);
    const auto nothing = runCli({"decode", "-t", "auto", notes});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_NE(nothing.err.find("--type auto: no clear type for " + notes + "; no type fits."),
              std::string::npos)
        << nothing.err;
    // A refusal must come before any decoded output is written, so a reader of standard output
    // gets nothing rather than part of a file.
    EXPECT_TRUE(nothing.out.empty());

    // This file is used three times: without a byte order, with one, and together with a file of
    // another type.
    const std::string hk =
        dir.write("hk.bill", samples::sampleFile(test::entry(6), 5, 1, test::context()));
    const std::string mid =
        dir.write("mid.bill", samples::sampleFile(test::entry(12), 5, 1, test::context()));
    // HK's one field that follows the byte order is a record code: the order is the user's.
    const auto undecided = runCli({"decode", "-t", "auto", "--today", "2023-06-01", hk});
    EXPECT_EQ(undecided.status, 2);
    // The type is clear but the order is not, so the message lists the same entry twice, once for
    // each order, and names the option that settles it.
    EXPECT_NE(undecided.err.find("--type auto: byte order undecided; give --byte-order "
                                 "network|machine (" +
                                 hk + "):\n  entry 6 \"HALVEX CX1 HK\", network order (score "),
              std::string::npos)
        << undecided.err;
    EXPECT_NE(undecided.err.find("\n  entry 6 \"HALVEX CX1 HK\", machine order (score "),
              std::string::npos)
        << undecided.err;
    EXPECT_TRUE(undecided.out.empty());
    const auto given =
        runCli({"decode", "-t", "auto", "--byte-order", "machine", "--today", "2023-06-01", hk});
    // The same file that was refused above decodes once the order is given; the type is still
    // found automatically.
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_NE(given.err.find("decoding as entry 6 \"HALVEX CX1 HK\", machine order"),
              std::string::npos)
        << given.err;

    // The byte order is given here so that the HK file cannot be refused for its undecided order,
    // which leaves the two differing types as the reason for status 2.
    const auto mixed = runCli(
        {"decode", "-t", "auto", "--byte-order", "network", "--today", "2023-06-01", hk, mid});
    EXPECT_EQ(mixed.status, 2);
    // Files of two clear types are refused without a folder to write one output per type to.
    EXPECT_NE(mixed.err.find("the inputs are of several types: 6 \"HALVEX CX1 HK\" (1 file), "
                             "12 \"HALVEX CX1 -TOLVANE - MID\" (1 file); give --output FOLDER"),
              std::string::npos)
        << mixed.err;
    EXPECT_TRUE(mixed.out.empty());
}

TEST(AutoType, CountsAndShowTakeItToo) {
    TempDir dir;
    // The file holds four records, so the record 2 asked of show exists.
    const std::string path =
        dir.write("v.bill", samples::sampleFile(test::entry(7), 4, 2, test::context()));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "-t", "auto", "--record", "2", path},
          std::vector<std::string>{"counts", "-t", "auto", "-c", "RecType", path}}) {
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // Both commands must print the same notice. The space before the closing quote is part of
        // the expected entry name, and the match stops there, leaving the byte order unchecked.
        EXPECT_NE(result.err.find("--type auto: decoding as entry 7 \"VELKOR \""),
                  std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace tallyscope
