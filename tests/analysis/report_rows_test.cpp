// A report of indexed rows (as the viewer shows them) equals the report read from the files,
// and a selection of rows reports those rows only.
#include "analysis/report_rows.h"

#include <gtest/gtest.h>

#include "analysis/report_calls.h"
#include "reader/file_error.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// Both reports are made with the same options from the same file, and the doubles are compared
// with EXPECT_EQ, so the two ways must agree to the last bit and not just closely.
TEST(ReportRows, EqualsTheReportOfTheFiles) {
    // Declared before the index, so it is destroyed after it: the index is gone before the
    // directory that holds its file.
    test::TempDir dir;
    samples::writeFile(dir.file("a.bill"), samples::sampleFile(Catalogue()[0], 3000, 5));
    ReportOptions options;
    options.keys = parseReportKeys("trunk_out");
    options.bucketSeconds = 3600;

    RecordIndex index(Catalogue()[0]);
    index.addFile(dir.file("a.bill"));
    DecodeContext context;
    const TrafficReport rows =
        reportRows(index, context, RowSelection::all(index.rowCount()), options, nullptr, 3);

    CallReadOptions read;
    read.paths = {dir.file("a.bill")};
    read.entries = {0};
    const TrafficReport files = reportCalls(read, options, {}).report;

    // A literal count, so that two reports that are both empty cannot pass as equal.
    EXPECT_EQ(rows.all.total.attempts, 3000u);
    EXPECT_EQ(rows.all.total.answered, files.all.total.answered);
    EXPECT_EQ(rows.all.total.erlangs, files.all.total.erlangs);
    EXPECT_EQ(rows.all.total.peakCalls, files.all.total.peakCalls);
    // Must stop the test on a mismatch, because the loop below uses one index for both vectors.
    ASSERT_EQ(rows.groups.size(), files.groups.size());
    for (std::size_t g = 0; g < rows.groups.size(); ++g) {
        EXPECT_EQ(rows.groups[g].key, files.groups[g].key);
        EXPECT_EQ(rows.groups[g].total.attempts, files.groups[g].total.attempts);
        EXPECT_EQ(rows.groups[g].total.medianSeconds, files.groups[g].total.medianSeconds);
        EXPECT_EQ(rows.groups[g].bucketIndices, files.groups[g].bucketIndices);
    }

    // Every third row, as a filter leaves them.
    std::vector<RowNumber> third;
    // Rows 0, 3, 6 and so on up to 2997, which makes 1000 of the 3000.
    for (RowNumber row = 0; row < 3000; row += 3) {
        third.push_back(row);
    }
    const TrafficReport some =
        reportRows(index, context, RowSelection::of(third), options, nullptr, 2);
    EXPECT_EQ(some.all.total.attempts, 1000u);
}

TEST(ReportRows, ACancelIsNoReport) {
    test::TempDir dir;
    samples::writeFile(dir.file("a.bill"), samples::sampleFile(Catalogue()[0], 100, 5));
    RecordIndex index(Catalogue()[0]);
    index.addFile(dir.file("a.bill"));
    CancelFlag cancel;
    // Set before the report starts, so the outcome does not depend on how fast the rows are read.
    cancel.cancel();
    EXPECT_THROW(
        reportRows(index, DecodeContext(), RowSelection::all(100), ReportOptions(), &cancel),
        Cancelled);
}

}  // namespace
}  // namespace tallyscope
