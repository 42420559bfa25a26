// Layouts of tens of thousands of columns: their output is sized by what a record can write,
// their names are made unique in one pass, and running out of memory is a reported failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::CliOptions;
using test::runCli;
using test::TempDir;

// A layout whose every column decodes the same `decoding` at offset 0: one line each, kept short
// to stay within the 1 MiB a layout file may have.
std::string wideLayout(const TempDir& dir, std::size_t recordSize, std::size_t columns,
                       const std::string& title, const std::string& decoding) {
    std::string text = "record " + std::to_string(recordSize) + "\n";
    for (std::size_t c = 0; c < columns; ++c) {
        text += std::to_string(c) + " " + title + " 0 1 " + decoding + "\n";
    }
    return dir.write("wide.layout", text);
}

// Allocations above `bytes` fail in the converter, as they do when memory runs out.
CliOptions allocationLimit(std::size_t bytes) {
    CliOptions options;
    options.environment = {std::string("LD_PRELOAD=") + TALLYSCOPE_ALLOCATION_LIMIT_PATH,
                           "TALLYSCOPE_MAX_ALLOCATION=" + std::to_string(bytes)};
    return options;
}

std::size_t filesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "the sanitizer's allocator cannot be replaced"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

TEST(WideLayouts, OutputIsWrittenInPiecesAWideRecordCanFill) {
    SKIP_UNDER_ASAN();
    TempDir dir;
    constexpr std::size_t kColumns = 65536;
    constexpr std::size_t kRecords = 100;
    const std::string layout = wideLayout(dir, 1, kColumns, "x", "hex");
    const std::string input = dir.write("in.bill", std::string(kRecords, '\x07'));
    // Every cell is "07"; JSON Lines names the columns x, x_2, ... x_65536.
    std::size_t csvLine = 3 * kColumns - 1 + 2;
    std::size_t jsonLine = 1;
    for (std::size_t c = 0; c < kColumns; ++c) {
        jsonLine += (c == 0 ? 1 : 2 + std::to_string(c + 1).size()) + 8;  // "x_N":"07",
    }
    std::size_t jsonAll = 0;
    for (std::size_t r = 1; r <= kRecords; ++r) {
        jsonAll += jsonLine + 23 + input.size() + std::to_string(r).size();  // "_file", "_record"
    }
    for (const std::string format : {"csv", "jsonl"}) {
        const std::string out = dir.file("out." + format);
        // Below the 20 MB (CSV) and 80 MB (JSON Lines) that one range of these records took.
        const auto result = runCli(
            {"decode", "--layout", layout, "-t", "22", "-q", "--threads", "4", "-o", out, input},
            allocationLimit(16 << 20));
        ASSERT_EQ(result.status, 0) << format << ": " << result.err;
        EXPECT_EQ(std::filesystem::file_size(out),
                  format == "csv" ? 2 * kColumns - 1 + 2 + kRecords * csvLine : jsonAll)
            << format;
    }
}

TEST(WideLayouts, RunningOutOfMemoryIsAWriteFailureThatLeavesNothing) {
    SKIP_UNDER_ASAN();
    TempDir dir;
    // Each column's text runs from its byte to the record's end: one row of 65,535-byte records
    // is 5,000 cells of 65,535 letters, 327 MB, more than one allocation may take here.
    const std::string layout = wideLayout(dir, 65535, 5000, "z", "zero-text");
    const std::string input = dir.write("in.bill", std::string(2 * 65535, 'A'));
    std::filesystem::create_directory(dir.file("out"));
    for (const std::string threads : {"1", "4"}) {
        for (const std::string name : {"all.jsonl", "all.csv"}) {
            const std::string out = dir.file("out/" + name);
            const auto result = runCli({"decode", "--layout", layout, "-t", "22", "-q", "--threads",
                                        threads, "-o", out, input},
                                       allocationLimit(64 << 20));
            EXPECT_EQ(result.status, 1) << threads << " " << name;
            EXPECT_EQ(result.err, "tallyscope-cli: Cannot write file " + out + ": out of memory\n");
            EXPECT_EQ(filesIn(dir.file("out")), 0u) << "the temporary file is removed";
        }
    }
}

TEST(WideLayouts, ColumnsOfOneTitleGetTheirSuffixesInOnePass) {
    TempDir dir;
    constexpr std::size_t kColumns = 32768;
    const std::string layout = wideLayout(dir, 1, kColumns, "reserved", "decimal");
    const std::string input = dir.write("in.bill", std::string(1, '\x07'));
    CliOptions options;
    // Suffixes found by counting up from 2 for each title took over a minute here; one pass
    // takes a fraction of a second, so a limit of 30 s of processor time only stops the former.
    options.cpuSeconds = 30;
    const auto result =
        runCli({"decode", "--layout", layout, "-t", "22", "-q", "-o", dir.file("out.jsonl"), input},
               options);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string line = test::readFile(dir.file("out.jsonl"));
    EXPECT_EQ(line.rfind("{\"reserved\":\"7\",\"reserved_2\":\"7\",\"reserved_3\":\"7\",", 0), 0u);
    EXPECT_NE(line.find(",\"reserved_32768\":\"7\",\"_file\":"), std::string::npos);
}

}  // namespace
}  // namespace tallyscope
