// checkArchive over files on disk: files grouped by their type, both passes read, and files
// without a clear type passed over by name.
#include "analysis/archive_reading.h"

#include <gtest/gtest.h>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::TempDir;

TEST(ArchiveReading, GroupsFilesByTypeAndPassesOverTheUnclear) {
    TempDir dir;
    const DecodeContext context = test::context();
    dir.write("a-mid.bill", samples::sampleFile(test::entry(12), 40, 1, context));
    dir.write("b-mid.bill", samples::sampleFile(test::entry(12), 30, 2, context));
    dir.write("c-velkor.bill", samples::sampleFile(test::entry(7), 20, 3, context));
    // 5000 equal letters match no record type, so this file has to end up among the skipped ones
    // and in no group.
    dir.write("d-notes.txt", std::string(5000, 'x'));
    ArchiveCheckOptions options;
    options.paths = {dir.path()};
    options.context = context;
    const ArchiveCheckResult result = checkArchive(options);
    ASSERT_EQ(result.groups.size(), 2u);
    // Groups come in order of type index, not of file name: entry 7 leads although its file is
    // named after both files of entry 12.
    EXPECT_EQ(result.groups[0].entry->index, 7);
    EXPECT_EQ(result.groups[1].entry->index, 12);
    const ArchiveGroup& mid = result.groups[1];
    // The check and the archive report each count records, and both must account for the same 40 +
    // 30.
    EXPECT_EQ(mid.check.records, 70u);
    ASSERT_EQ(mid.archive.files.size(), 2u);
    EXPECT_EQ(mid.archive.files[0].records, 40u);
    EXPECT_EQ(mid.archive.files[1].records, 30u);
    // Every record was read as a call too: each has a sequence number or is counted without.
    EXPECT_EQ(mid.archive.numbered + mid.archive.unnumbered, 70u);
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].path, dir.file("d-notes.txt"));
    EXPECT_FALSE(result.clean());
}

// With two identical files each record has a copy in the other, so 50 records make 25 groups. The
// totals count only the extra copy in each group, which is why groups and records are both 25.
TEST(ArchiveReading, OneFileTwiceIsEveryRecordRepeated) {
    TempDir dir;
    const DecodeContext context = test::context();
    const auto bytes = samples::sampleFile(test::entry(12), 25, 4, context);
    ArchiveCheckOptions options;
    options.paths = {dir.write("one.bill", bytes), dir.write("two.bill", bytes)};
    options.entry = &test::entry(12);
    options.context = context;
    options.threads = 3;
    const ArchiveCheckResult result = checkArchive(options);
    ASSERT_EQ(result.groups.size(), 1u);
    const ArchiveReport& report = result.groups[0].archive;
    EXPECT_EQ(report.sameBytesGroups, 25u);
    EXPECT_EQ(report.sameBytesRecords, 25u);
    // The timed count includes both copies, so half of it are repeats. This needs the sample's
    // calls to differ among themselves: a call found twice in one file would make a group of four
    // with three repeats, not two.
    EXPECT_EQ(report.sameCallRecords, report.timed / 2);
    EXPECT_EQ(report.repeatedRecords, report.numbered / 2);
    // The second file begins with the same calls as the first, before the first one's last start,
    // so the single pair of files overlaps.
    EXPECT_EQ(report.overlaps, 1u);
    EXPECT_FALSE(result.clean());
}

}  // namespace
}  // namespace tallyscope
