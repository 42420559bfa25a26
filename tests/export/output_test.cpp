// File output: atomic replacement, kept modes, reported failures.
#include "export/output.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::readFile;
using test::TempDir;

// Counts what lies in the folder, so that a temporary file left beside the target shows up as a
// second entry.
std::size_t entriesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

TEST(FileOutput, ReplacesALongerFileWhole) {
    TempDir dir;
    const std::string path = dir.write("out.csv", std::string(5000, 'x'));
    {
        // The inner block ends the FileOutput before the last checks, so they also cover what its
        // destructor does. The old text is longer than the new, so writing over it in place would
        // leave a tail of x.
        FileOutput out(path);
        out.write("short\r\n");
        EXPECT_EQ(readFile(path), std::string(5000, 'x'));  // untouched until commit
        out.commit();
        out.commit();  // a second commit changes nothing
    }
    EXPECT_EQ(readFile(path), "short\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(FileOutput, WithoutCommitTheOldFileStaysAndNoTemporaryIsLeft) {
    TempDir dir;
    const std::string path = dir.write("out.csv", "old");
    {
        FileOutput out(path);
        out.write(std::string(3 << 20, 'n'));  // more than one buffer's worth
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(FileOutput, KeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    const std::string path = dir.write("out.csv", "old");
    ::chmod(path.c_str(), 0640);
    FileOutput out(path);
    out.write("new");
    out.commit();
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(FileOutput, ReportsFailures) {
    try {
        FileOutput out("/no/such/folder/out.csv");
        FAIL() << "expected a WriteError";
    } catch (const WriteError& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot write file /no/such/folder/out.csv: No such file or directory");
    }
    // On Linux each write to this device fails for lack of space; systems without it skip this
    // part.
    if (std::filesystem::exists("/dev/full")) {
        FileOutput full("/dev/full");
        // The write stands outside the try: four bytes must be accepted here, and the failure has
        // to surface in commit.
        full.write("data");
        try {
            full.commit();
            FAIL() << "expected a WriteError";
        } catch (const WriteError& error) {
            EXPECT_STREQ(error.what(), "Cannot write file /dev/full: No space left on device");
        }
    }
}

}  // namespace
}  // namespace tallyscope
