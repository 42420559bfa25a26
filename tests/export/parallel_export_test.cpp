// The export on many threads against the one-thread export, on every framing family.
#include "export/parallel_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "export/index_row_source.h"
#include "export/row_adapters.h"
#include "reader/file_error.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::entry;
using test::TempDir;

std::string oneThread(const RecordIndex& index, ExportFormat format, Progress* progress = nullptr) {
    IndexRowSource rows(index, test::context(), progress);
    StringOutput out;
    exportGrid(format, index.entry().titles, rows, out, "t");
    return out.text();
}

std::string threaded(const RecordIndex& index, ExportFormat format, unsigned threads,
                     std::uint64_t rangeBytes, Progress* progress = nullptr) {
    IndexExport job;
    job.options.format = format;
    job.documentTitle = "t";
    job.threads = threads;
    job.rangeBytes = rangeBytes;
    job.progress = progress;
    StringOutput out;
    exportIndex(index, test::context(), index.entry().titles, out, job);
    return out.text();
}

// Counts the bytes it is told of.
class CountingProgress : public Progress {
  public:
    void advance(std::uint64_t bytes) override { bytes_ += bytes; }
    std::uint64_t bytes() const { return bytes_; }

  private:
    std::uint64_t bytes_ = 0;
};

TEST(ParallelExport, SameBytesAsOneThreadForAnyThreadCount) {
    // A fixed-size binary type, a text type, and the block types of one and of two decoders;
    // each as a folder of files of several sizes, one of them empty.
    for (int type : {0, 12, 15, 8, 17, 19}) {
        TempDir dir;
        RecordIndex index(entry(type));
        int seed = 1;
        for (std::size_t records : {0, 1, 37, 250, 3}) {
            const std::string name = "f" + std::to_string(seed);
            index.addFile(dir.write(name, samples::sampleFile(entry(type), records, seed++)));
        }
        ASSERT_GT(index.rowCount(), 250u) << type;
        for (ExportFormat format :
             {ExportFormat::Csv, ExportFormat::Xml, ExportFormat::Html, ExportFormat::Jsonl}) {
            CountingProgress oneThreadProgress;
            const std::string expected = oneThread(index, format, &oneThreadProgress);
            for (unsigned threads : {1u, 2u, 3u, 8u}) {
                // Ranges of one record, of a few, and one range for the whole folder.
                for (std::uint64_t rangeBytes : {1ull, 5000ull, 1ull << 30}) {
                    CountingProgress progress;
                    ASSERT_EQ(threaded(index, format, threads, rangeBytes, &progress), expected)
                        << "type " << type << ", " << threads << " threads, ranges of "
                        << rangeBytes << " bytes";
                    // Each range reads its own bytes once (a block file's tail after its
                    // last record is not read, as one thread reads it).
                    EXPECT_LE(progress.bytes(), oneThreadProgress.bytes()) << type;
                    EXPECT_GE(progress.bytes(), oneThreadProgress.bytes() -
                                                    BlockFormat::kBlockSize * index.files().size())
                        << type;
                }
            }
        }
    }
}

TEST(ParallelExport, ColumnsAndUtf8AsOnOneThread) {
    // AMA text files hold free text, which UTF-8 output converts cell by cell (JSON Lines
    // converts it itself, and names each record's file and number).
    TempDir dir;
    RecordIndex index(entry(15));
    index.addFile(dir.write("a", samples::sampleFile(entry(15), 300, 5)));
    const std::vector<std::size_t> columns = {3, 0, 3, 1};
    std::vector<std::string> titles;
    for (std::size_t c : columns) {
        titles.push_back(index.entry().titles[c]);
    }
    for (ExportFormat format :
         {ExportFormat::Csv, ExportFormat::Xml, ExportFormat::Html, ExportFormat::Jsonl}) {
        ExportOptions options{format, TextEncoding::Utf8, true, false};
        IndexRowSource all(index, test::context(), nullptr);
        SelectedColumns selected(all, columns);
        StringOutput expected;
        exportGrid(options, titles, selected, expected, "t");
        IndexExport job;
        job.options = options;
        job.columns = columns;
        job.documentTitle = "t";
        job.threads = 3;
        job.rangeBytes = 2000;
        StringOutput out;
        exportIndex(index, test::context(), titles, out, job);
        EXPECT_EQ(out.text(), expected.text()) << static_cast<int>(format);
    }
}

TEST(ParallelExport, FirstErrorInFileOrderEndsTheRun) {
    TempDir dir;
    RecordIndex index(entry(0));
    const std::string first = dir.write("a", samples::sampleFile(entry(0), 400, 1));
    const std::string second = dir.write("b", samples::sampleFile(entry(0), 400, 2));
    index.addFile(first);
    index.addFile(second);
    ASSERT_EQ(::truncate(second.c_str(), 64 + 559 * 10), 0);
    ASSERT_EQ(::truncate(first.c_str(), 64 + 559 * 300), 0);
    std::string oneThreadError;
    try {
        oneThread(index, ExportFormat::Csv);
    } catch (const FileReadError& error) {
        oneThreadError = error.what();
    }
    ASSERT_NE(oneThreadError.find(first), std::string::npos) << oneThreadError;
    for (unsigned threads : {1u, 4u}) {
        try {
            threaded(index, ExportFormat::Csv, threads, 3000);
            ADD_FAILURE() << "no error on " << threads << " threads";
        } catch (const FileReadError& error) {
            EXPECT_EQ(error.what(), oneThreadError);
        }
    }
}

TEST(ParallelExport, CancelStopsTheRun) {
    TempDir dir;
    RecordIndex index(entry(0));
    index.addFile(dir.write("a", samples::sampleFile(entry(0), 2000, 1)));
    CancelFlag cancel;
    cancel.cancel();
    EXPECT_THROW(threaded(index, ExportFormat::Csv, 4, 5000, &cancel), Cancelled);
}

}  // namespace
}  // namespace tallyscope
