// Cutting files into records: header skip, the Needed rule, empty and short files, folders.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "reader/file_error.h"
#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::entry;
using test::TempDir;

// A fixed-size entry built for the test, so the framing is tested apart from any one layout.
CatalogueEntry textLikeEntry() {
    // Works on a copy, so the catalogue's own entry keeps its sizes for the other tests.
    CatalogueEntry e = entry(1);
    e.recordSize = 286;
    // Two bytes less than a whole record: a remainder of at least 284 bytes at the end of the file
    // counts as one more record.
    e.neededSize = 284;
    return e;
}

// Tests the count as plain arithmetic on a size, so no file is needed, even for the case of more
// than 5 GB. For the text entry, 286 * 3 + 284 leaves 284 bytes after three records and gives
// four, while one byte less gives three.
TEST(FixedFraming, RecordCountsByFileSize) {
    const CatalogueEntry& sc = entry(0);   // 64-byte header, 559-byte records
    const CatalogueEntry& sun = entry(1);  // no header
    const CatalogueEntry text = textLikeEntry();
    // Points at the entry instead of copying it; the three entries above outlive the table.
    struct Case {
        const CatalogueEntry* entry;
        std::uint64_t size;
        std::uint64_t rows;
    };
    const std::vector<Case> cases = {
        {&sc, 0, 0},
        {&sc, 63, 0},        // shorter than the header
        {&sc, 64, 0},        // header only
        {&sc, 64 + 558, 0},  // one byte short of a record
        {&sc, 64 + 559, 1},
        {&sc, 64 + 2 * 559 + 100, 2},  // the tail is ignored
        {&sun, 64 + 2 * 559 + 100, 2},
        {&sun, 559ull * 10'000'000, 10'000'000},
        {&text, 286 * 3, 3},
        {&text, 286 * 3 + 284, 4},  // the last line without its line end
        {&text, 286 * 3 + 283, 3},
        {&text, 286 + 284, 2},
        {&text, 286 + 283, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedRecordCount(*c.entry, c.size), c.rows) << c.entry->index << " " << c.size;
    }
}

TEST(FixedFraming, RecordsComeFromTheRightOffsets) {
    TempDir dir;
    // One file is read through two entries. Its header bytes and its 100-byte tail are zero, so
    // only the two values written below can give a cell other than 0.
    ByteVector file(64 + 2 * 559 + 100, 0);
    test::put(file, 64 + 2, {0x00, 0x07});        // wSSID of record 1
    test::put(file, 64 + 559 + 2, {0x00, 0x09});  // wSSID of record 2
    const std::string path = dir.write("calls.bill", file);

    // Entry 0 skips the header and finds the values at bytes 66 and 625. Entry 1 starts at byte 0
    // and looks at bytes 2 and 561, which are zero.
    for (int index : {0, 1}) {
        OpenResult result = openFile(entry(index), path);
        ASSERT_FALSE(result.error);
        ASSERT_EQ(result.index->rowCount(), 2u);
        RecordDecoder decoder(*result.index, test::context());
        Row row;
        ASSERT_TRUE(decoder.decodeRow(0, row));
        // Copied into a string because the same row is decoded into again before the values are
        // compared.
        const std::string first(row.cell(1));
        ASSERT_TRUE(decoder.decodeRow(1, row));
        const std::string second(row.cell(1));
        if (index == 0) {
            EXPECT_EQ(first, "7");
            EXPECT_EQ(second, "9");
        } else {  // no header: records at 0 and 559
            EXPECT_EQ(first, "0");
            EXPECT_EQ(second, "0");
        }
    }
}

TEST(FixedFraming, UnreadEntryOpensTheFileButReadsNothing) {
    TempDir dir;
    const std::string path = dir.write("gb.bill", ByteVector(4096, 0x11));
    OpenResult result = openFile(entry(11), path);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.index->rowCount(), 0u);
    // The columns are known although no record is read, so a table can still show its headings.
    EXPECT_EQ(result.index->entry().columnCount(), 40u);
    // Such an entry still has its path opened, so a missing file is reported as for the others.
    EXPECT_EQ(openFile(entry(11), dir.file("missing")).error,
              "Cannot open file " + dir.file("missing"));
}

TEST(OpenCommands, StatusTexts) {
    EXPECT_EQ(initialStatus(), " Total count of records:0 ");
    EXPECT_EQ(fileStatus(0, std::nullopt), "Total count of records:0");
    // The three escaped bytes are the UTF-8 form of the full-width colon. The texts are compared
    // byte for byte, including the missing space before "Bill's".
    EXPECT_EQ(fileStatus(12, std::string("/data/a.bill")),
              "Total count of records:12Bill's File is\xEF\xBC\x9A/data/a.bill");
    EXPECT_EQ(folderStatus(3, "/data/"), "Total count of records:3  Bill's directory:/data/");
    EXPECT_EQ(withTrailingSeparator("/data"), "/data/");
    // A path that already ends in a separator is left as it is, so the root does not become two
    // slashes.
    EXPECT_EQ(withTrailingSeparator("/"), "/");
}

TEST(OpenCommands, OpenFileStatusAndEmptyFile) {
    TempDir dir;
    const std::string empty = dir.write("empty.bill", ByteVector{});
    // A file of no bytes opens without error, and the status still carries its path.
    OpenResult result = openFile(entry(0), empty);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.index->rowCount(), 0u);
    EXPECT_EQ(result.status, fileStatus(0, empty));
}

TEST(OpenCommands, FolderReadsRegularFilesInByteOrder) {
    TempDir dir;
    // Bytes 2 and 3 hold the number that shows up in cell 1, which tells the two files apart once
    // their rows are joined.
    ByteVector one(559, 0), two(559, 0);
    test::put(one, 2, {0x00, 0x01});
    test::put(two, 2, {0x00, 0x02});
    dir.write("b.bill", one);
    dir.write("B.bill", two);                            // 'B' sorts before 'b' byte by byte
    dir.write("\xC3\xA9.bill", ByteVector(559 * 2, 0));  // a UTF-8 name sorts last
    dir.write(".hidden", ByteVector(559, 0));
    ::mkdir(dir.file("sub").c_str(), 0755);
    dir.write("sub/inner.bill", ByteVector(559 * 5, 0));     // sub-folders are not entered
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);  // a FIFO would block a read

    // Hidden files are listed, while the sub-folder and the FIFO are left out. The UTF-8 name
    // comes last because its first byte, 0xC3, is above the ASCII letters when compared unsigned.
    EXPECT_EQ(listFolderFiles(dir.path() + "/"),
              (std::vector<std::string>{".hidden", "B.bill", "b.bill", "\xC3\xA9.bill"}));

    OpenResult result = openFolder(entry(1), dir.path());
    ASSERT_FALSE(result.error);
    // One row each from .hidden, B.bill and b.bill, and two from the UTF-8 name. The five records
    // in the sub-folder would make it ten.
    EXPECT_EQ(result.index->rowCount(), 5u);
    EXPECT_EQ(result.status, folderStatus(5, dir.path() + "/"));
    RecordDecoder decoder(*result.index, test::context());
    Row row;
    // Row 0 belongs to .hidden, so B.bill starts at row 1.
    decoder.decodeRow(1, row);
    EXPECT_EQ(row.cell(1), "2");  // B.bill
    decoder.decodeRow(2, row);
    EXPECT_EQ(row.cell(1), "1");  // b.bill
}

TEST(OpenCommands, EmptyFolderAndUnreadableFile) {
    TempDir dir;
    ::mkdir(dir.file("only-folders").c_str(), 0755);
    ::mkdir(dir.file("only-folders/x").c_str(), 0755);
    // A folder with nothing but folders in it is a valid, empty result and not an error.
    OpenResult empty = openFolder(entry(0), dir.file("only-folders"));
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.status,
              "Total count of records:0  Bill's directory:" + dir.file("only-folders/"));

    // A file that cannot be opened ends the command; rows of earlier files stay.
    dir.write("a.bill", ByteVector(559, 0));
    const std::string locked = dir.write("b.bill", ByteVector(559, 0));
    dir.write("c.bill", ByteVector(559, 0));
    ::chmod(locked.c_str(), 0);
    // Permission bits do not stop a privileged user such as root, for whom the open would succeed
    // and the expected error never come.
    if (::access(locked.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "running as a user who reads any file";
    }
    OpenResult result = openFolder(entry(1), dir.path(), std::string("/chosen.bill"));
    EXPECT_EQ(result.error, "Cannot open file " + locked);
    // Only a.bill counts: b.bill fails and c.bill, though readable, is not reached. The status
    // then takes the file form with the path passed in, not the folder form.
    EXPECT_EQ(result.index->rowCount(), 1u);
    EXPECT_EQ(result.status, fileStatus(1, std::string("/chosen.bill")));
}

TEST(OpenCommands, PathsStopAtTheFirstFileThatCannotBeOpened) {
    TempDir dir;
    const std::string first = dir.write("a.bill", ByteVector(559 * 2, 0));
    const std::string later = dir.write("c.bill", ByteVector(559, 0));
    OpenResult result = openPaths(entry(1), {first, dir.file("missing.bill"), later});
    EXPECT_EQ(result.error, "Cannot open file " + dir.file("missing.bill"));
    // Both rows come from the first path; reading the later file as well would make three.
    EXPECT_EQ(result.index->rowCount(), 2u);
}

TEST(OpenCommands, MissingFolder) {
    OpenResult result = openFolder(entry(0), "/no/such/folder");
    // The separator is added before the folder is opened, so the message shows the path with it.
    EXPECT_EQ(result.error, "Cannot open file /no/such/folder/");
}

TEST(OpenCommands, CancelKeepsRowsReadSoFar) {
    TempDir dir;
    dir.write("a.bill", ByteVector(559, 0));
    dir.write("b.bill", ByteVector(559, 0));
    // Asks to stop as soon as advance() has been called once. It ignores the amount reported, so
    // the size of the first file does not matter.
    struct CancelAfterFirstFile : Progress {
        int files = 0;
        void advance(std::uint64_t) override { ++files; }
        bool cancelled() const override { return files >= 1; }
    } progress;
    OpenResult result = openFolder(entry(1), dir.path(), std::nullopt, &progress);
    EXPECT_TRUE(result.cancelled);
    // The first file's row is kept and the second file is not added, so cancelling leaves a usable
    // index.
    EXPECT_EQ(result.index->rowCount(), 1u);
    // With no chosen path given, the text inside the cancelled status is the plain count, without
    // a file or folder name.
    EXPECT_EQ(result.status, cancelledStatus(fileStatus(1, std::nullopt)));
}

}  // namespace
}  // namespace tallyscope
