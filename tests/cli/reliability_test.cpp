// The converter keeps data safe: it never replaces its input, leaves nothing behind when
// stopped, and reports every file it could not look at or read.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "gbk_table/iconv_gbk.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::CliOptions;
using test::runCli;
using test::TempDir;

// Runs the real converter against hostile surroundings: targets that are also inputs, stop
// signals, stray files in a folder, missing permissions, very long names, failing reads and random
// bytes. Most tests build small inputs with sunFile, run the converter in their own TempDir, then
// check its status, its exact message and, through namesIn, that no extra file stayed behind. The
// signal test instead starts a CliProcess and uses awaitTemporary to strike while the export is
// under way. Two XML tests at the end check the encoding of the output.
constexpr std::size_t kSunRecord = 559;  // type 1: fixed-size records, no header

// Zero-filled records that differ in the bytes put at offset 2 of each, where the record's index r
// goes in. The length is exactly records * 559, so no partial record follows.
ByteVector sunFile(int records) {
    ByteVector file(kSunRecord * records, 0);
    for (int r = 0; r < records; ++r) {
        test::put(file, r * kSunRecord + 2, {0x01, r});
    }
    return file;
}

// Includes names that start with a dot, which is how a leftover temporary file would show up, and
// does not descend into subfolders.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

TEST(CliReliability, NeverWritesOverAnInputFile) {
    TempDir dir;
    const std::string input = dir.write("in.bill", sunFile(2));
    const std::string before = test::readFile(input);
    std::filesystem::create_symlink(input, dir.file("symbolic.bill"));
    std::filesystem::create_hard_link(input, dir.file("hard.bill"));
    struct Case {
        std::string target;
        std::vector<std::string> inputs;
    };
    // The same file is reached by its own path, through its folder, by a symbolic link and by a
    // hard link. Comparing path strings would miss the last three cases, so the converter has to
    // recognise the file itself.
    const std::vector<Case> cases = {
        {input, {input}},
        {input, {dir.path()}},  // the file is one of the folder's
        {dir.file("symbolic.bill"), {input}},
        {dir.file("hard.bill"), {input}},
        {input, {dir.file("symbolic.bill")}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"decode", "-t", "1", "-o", c.target};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 1) << c.target;
        // The message repeats the target as it was typed, so a link is named by its own path and
        // not by the file it leads to.
        EXPECT_EQ(result.err, "tallyscope-cli: Cannot write file " + c.target +
                                  ": it is one of the input files\n");
        EXPECT_EQ(test::readFile(input), before) << c.target;
        EXPECT_EQ(namesIn(dir.path()).size(), 3u) << c.target;  // nothing was created
    }
    // Appending opens an existing target instead of replacing it, so this way of writing needs the
    // same refusal.
    const auto appended =
        runCli({"decode", "-t", "1", "-f", "sqlite", "--append", "-o", input, input});
    EXPECT_EQ(appended.status, 1);
    EXPECT_EQ(appended.err,
              "tallyscope-cli: Cannot write file " + input + ": it is one of the input files\n");
    EXPECT_EQ(test::readFile(input), before);
}

// Waits until the running converter has made its temporary file beside the target.
std::string awaitTemporary(const std::string& folder, const std::set<std::string>& before) {
    // The limit keeps a converter that fails early from hanging the test. The empty name returned
    // after 30 seconds then fails the caller's pattern check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : namesIn(folder)) {
            // The caller must take the snapshot before it starts the converter. A name missing
            // from it can then only have appeared during the run.
            if (!before.count(name)) {
                return name;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

TEST(CliReliability, AStopSignalRemovesTheTemporaryFileAndKeepsTheOldTarget) {
    TempDir dir;
    // Sparse, so that it costs no disk, but long enough to decode that the signal comes first.
    const std::string input = dir.file("big.bill");
    // 559 * 2,000,000 bytes is about 1.1 GB. The file is created empty first because resize_file
    // needs an existing one.
    std::filesystem::resize_file(dir.write("big.bill", std::string()), kSunRecord * 2'000'000);
    const std::string target = dir.write("out.csv", std::string("old contents"));
    const std::set<std::string> before = namesIn(dir.path());
    // All three rounds share one folder, target and snapshot, so a temporary file left by one
    // signal would also upset the next round.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        test::CliProcess converter({"decode", "-t", "1", "-o", target, input});
        const std::string temporary = awaitTemporary(dir.path(), before);
        // A dot, the target's name, the marker and six word characters. The leading dot hides the
        // file from plain listings.
        EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(\.out\.csv\.tallyscope-\w{6})")))
            << temporary;
        converter.signal(signal);
        const int status = converter.wait();
        // The converter must die of the signal itself, not exit with a status of its own, so that
        // a calling shell or script can tell it was interrupted. The ASSERT guards WTERMSIG, which
        // has meaning only in that case.
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(namesIn(dir.path()), before) << "signal " << signal;
        EXPECT_EQ(test::readFile(target), "old contents");
    }
}

TEST(CliReliability, FolderReadingSkipsUnfinishedExportsAndNamesThatLeadNowhere) {
    TempDir dir;
    dir.write("a.bill", sunFile(2));
    dir.write(".a.csv.tallyscope-Ab12Cd", sunFile(3));  // left by a power cut
    dir.write(".tallyscope-Xy98Zw", sunFile(4));        // the short form, for long names
    // One link points to a name that does not exist and the next points to itself, so neither can
    // be resolved to a file. Both are passed over without failing the run.
    std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling.bill"));
    std::filesystem::create_symlink(dir.file("loop.bill"), dir.file("loop.bill"));
    std::filesystem::create_directory(dir.file("sub"));
    const auto result = runCli({"decode", "-t", "1", dir.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    // Just the 2 records of a.bill may be counted. The unfinished exports would add 3 and 4 more,
    // so a total of 5, 6 or 9 would tell which of them was read.
    EXPECT_EQ(result.err.rfind("Total count of records:2  Bill's directory:", 0), 0u) << result.err;
}

// A folder the tests' "nobody" can enter and write.
void openToEveryone(const TempDir& dir) {
    ::chmod(dir.path().c_str(), 0777);
}

TEST(CliReliability, AFolderWhoseEntriesCannotBeLookedAtIsAnError) {
    TempDir dir;
    openToEveryone(dir);
    std::filesystem::create_directory(dir.file("bills"));
    const std::string file = dir.write("bills/a.bill", sunFile(2));
    ::chmod(file.c_str(), 0644);
    ::chmod(dir.file("bills").c_str(), 0744);  // names can be listed, not looked at
    CliOptions options;
    // Permission bits do not hold back root, so the converter has to run as an ordinary user for
    // the folder's mode to matter when the tests run as root.
    options.unprivileged = true;
    const auto result = runCli({"decode", "-t", "1", dir.file("bills")}, options);
    ::chmod(dir.file("bills").c_str(), 0755);
    EXPECT_EQ(result.status, 1);
    // The listing gives the name a.bill, but looking at the file needs search permission on the
    // folder. The run must name that file and fail rather than treat the folder as empty.
    EXPECT_EQ(result.err, "tallyscope-cli: Cannot open file " + file + "\n");
    EXPECT_EQ(result.out, "");
}

TEST(CliReliability, AReadOnlyTargetIsNotReplaced) {
    TempDir dir;
    openToEveryone(dir);
    const std::string input = dir.write("in.bill", sunFile(1));
    ::chmod(input.c_str(), 0644);
    // Renaming a new file over this one needs write permission on the folder alone, which is
    // granted here. The target's own read-only mode therefore has to be respected separately.
    const std::string target = dir.write("t.csv", std::string("kept"));
    ::chmod(target.c_str(), 0444);
    CliOptions options;
    options.unprivileged = true;
    const auto result = runCli({"decode", "-t", "1", "-o", target, input}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tallyscope-cli: Cannot write file " + target + ": Permission denied\n");
    EXPECT_EQ(test::readFile(target), "kept");
    // The input and the target, with no temporary file beside them.
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

TEST(CliReliability, TargetNamesUpToTheLongestTheSystemAllows) {
    TempDir dir;
    const std::string input = dir.write("in.bill", sunFile(1));
    const std::string expected = runCli({"decode", "-t", "1", input}).out;
    // The usual temporary name adds 19 characters to the target's: a dot, the 12 of ".tallyscope-"
    // and 6 more. Even 240 would become 259, past the usual limit of 255, so all three lengths
    // need the short form.
    for (const std::size_t length : {240u, 245u, 255u}) {
        const std::string target = dir.file(std::string(length - 4, 'n') + ".csv");
        const auto result = runCli({"decode", "-t", "1", "-o", target, input});
        EXPECT_EQ(result.status, 0) << length << ": " << result.err;
        EXPECT_EQ(test::readFile(target), expected) << length;
        std::filesystem::remove(target);
        // With the target removed, only the input may remain.
        EXPECT_EQ(namesIn(dir.path()).size(), 1u) << length;
    }
}

TEST(CliReliability, ReadErrorsAreReportedWithTheirReason) {
    TempDir dir;
    // The canonical path goes both to the converter and into TALLYSCOPE_FAIL_READS, so the two
    // spellings agree even if the temporary folder is reached through a link.
    const std::string fixed = std::filesystem::canonical(dir.write("fixed.bill", sunFile(3)));
    const std::string blocks =
        std::filesystem::canonical(dir.write("blocks.bill", ByteVector(2048 * 2, 0)));
    struct Case {
        std::string type;
        std::string path;  // indexed by size alone, then read by the export; or scanned
    };
    for (const Case& c : {Case{"1", fixed}, Case{"8", blocks}}) {
        CliOptions options;
        // These settings load a library into the converter that makes reads of the named path
        // fail. Any ASAN_OPTIONS already set are kept after the colon.
        options.environment = {
            std::string("LD_PRELOAD=") + TALLYSCOPE_READ_FAULT_PATH,
            "TALLYSCOPE_FAIL_READS=" + c.path,
            // The sanitizer runtime otherwise insists on being loaded first.
            std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "")};
        const auto result =
            runCli({"decode", "-t", c.type, "-o", dir.file("out.csv"), c.path}, options);
        EXPECT_EQ(result.status, 1) << c.type;
        EXPECT_EQ(result.err,
                  "tallyscope-cli: Cannot read file " + c.path + ": Input/output error\n");
        // The failure comes before a complete export exists, so the target name must not appear at
        // all.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
    }
}

TEST(CliReliability, XmlOfRandomRecordsIsGbkForEveryType) {
    TempDir dir;
    // The standard fixes the sequence mt19937 yields for a given seed, so a failing type sees the
    // same bytes again on the next run.
    std::mt19937 random(20240601);
    for (int type = 0; type < 22; ++type) {
        ByteVector bytes(48 * 1024);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        const std::string input = dir.write("random.bill", bytes);
        const std::string output = dir.file("out.xml");
        const auto result =
            runCli({"decode", "-t", std::to_string(type), "-f", "xml", "-o", output, input});
        ASSERT_EQ(result.status, 0) << type << ": " << result.err;
        EXPECT_TRUE(iconv_gbk::decodesWhole(test::readFile(output))) << "type " << type;
    }
}

TEST(CliReliability, XmlWritesAPairOutsideTheGbkTableAsAQuestionMark) {
    TempDir dir;
    ByteVector record(286, ' ');         // type 15: text records of 284 bytes and a line end
    // Both bytes lie in the ranges GBK allows for a lead and a trail byte, so a check of the
    // ranges alone would let the pair through. The next pair is a real character and must come out
    // unchanged.
    test::put(record, 0, {0xA1, 0x40});  // shaped like GBK, but no character
    test::put(record, 2, {0xB0, 0xA1});
    const std::string output = dir.file("out.xml");
    const auto result =
        runCli({"decode", "-t", "15", "-f", "xml", "-o", output, dir.write("t.bill", record)});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string xml = test::readFile(output);
    // One question mark replaces the whole pair, not one for each byte.
    EXPECT_NE(xml.find("<TOLL-SRCE-CD>?</TOLL-SRCE-CD>"), std::string::npos);
    EXPECT_NE(xml.find("<TOLL-VOL-SER-NUM>\xB0\xA1</TOLL-VOL-SER-NUM>"), std::string::npos);
    // Where xmllint is installed, a real XML parser also has to accept the file. Elsewhere this
    // check is skipped and the test can still pass.
    if (::access("/usr/bin/xmllint", X_OK) == 0) {
        EXPECT_EQ(std::system(("/usr/bin/xmllint --noout " + output).c_str()), 0);
    }
}

}  // namespace
}  // namespace tallyscope
