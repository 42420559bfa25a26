/*
 * Runs the call reader over generated sample files and checks the calls handed to a callback
 * against the list of CallFile results returned at the end. Calls refer back to that list by index
 * in call.file, so the file names in the fixture, which sort a to d, fix what each index means.
 * The tests cover reading in sequence, reading on four threads, the choice of byte order and
 * stopping early.
 */
#include "calls/call_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// A folder of sample files of three types, and one file of no type.
struct MixedFolder {
    test::TempDir dir;
    MixedFolder() {
        int seed = 1;
        for (const char* name : {"a-559.bill", "b-ama.bill", "c-gb.bill"}) {
            // The third character of the name picks the entry: '5' in "a-559.bill" gives 0, 'a' in
            // "b-ama.bill" gives 13, and "c-gb.bill" falls through to 8. A new name needs its own
            // case here or it is written as entry 8.
            const int entry = name[2] == '5' ? 0 : name[2] == 'a' ? 13 : 8;
            samples::writeFile(dir.file(name),
                               samples::sampleFile(Catalogue()[static_cast<std::size_t>(entry)],
                                                   entry == 8 ? 300 : 2000, seed++));
        }
        // Sorts last, so it is file 3 and the indexes 0 to 2 stay with the typed files.
        dir.write("d-noise.bill", std::string(1000, 'x'));
    }
};

TEST(CallReader, EachFileOfAMixedFolderIsReadAsItsOwnType) {
    MixedFolder folder;
    CallReadOptions options;
    options.paths = {folder.dir.path()};
    std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
    std::set<int> entries;
    const std::vector<CallFile> files = forEachCall(options, [&](const Call& call) {
        seen.emplace_back(call.file, call.record);
        entries.insert(call.entry);
        return true;
    });
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].entry, 0);
    EXPECT_EQ(files[1].entry, 13);
    EXPECT_EQ(files[2].entry, 8);
    EXPECT_EQ(files[3].entry, -1);
    EXPECT_NE(files[3].skipReason.find("no type fits"), std::string::npos) << files[3].skipReason;
    EXPECT_EQ(entries, (std::set<int>{0, 8, 13}));
    // File order, then record order, every record once.
    std::uint64_t total = 0;
    for (std::size_t f = 0; f < 3; ++f) {
        // Records count from 1 while files count from 0, so the first pair expected is (0, 1).
        for (std::uint64_t r = 1; r <= files[f].records; ++r) {
            ASSERT_LT(total, seen.size());
            EXPECT_EQ(seen[total], std::make_pair(static_cast<std::uint32_t>(f), r));
            ++total;
        }
    }
    // The loop has matched each expected pair in turn; equal totals rule out extra calls after the
    // last one.
    EXPECT_EQ(total, seen.size());
}

TEST(CallReader, AllCoresSeeEveryCallOnce) {
    MixedFolder folder;
    CallReadOptions options;
    options.paths = {folder.dir.path()};
    options.entries = {0, 13};  // the GB file is then no clear type
    options.threads = 4;
    std::mutex mutex;
    std::set<std::pair<std::uint32_t, std::uint64_t>> seen;
    std::atomic<std::uint64_t> withStart{0};
    std::uint64_t calls = 0;
    const auto files = forEachCallParallel(options, [&] {
        return [&](const Call& call) {
            // The callbacks run on several threads but share one set and one plain counter, so
            // both are changed under the lock.
            const std::lock_guard lock(mutex);
            seen.emplace(call.file, call.record);
            ++calls;
            withStart += call.start.has_value();
        };
    });
    EXPECT_EQ(files[2].entry, -1);
    EXPECT_EQ(calls, files[0].records + files[1].records);
    // The set drops repeated pairs, so equal sizes mean that no record was delivered twice.
    EXPECT_EQ(seen.size(), calls);
    EXPECT_GT(withStart.load(), calls / 2);
}

TEST(CallReader, AClearTypeOfUnclearByteOrderIsReadInTheOrderAskedFor) {
    // A sample of this type fits both byte orders equally well.
    test::TempDir dir;
    samples::writeFile(dir.file("t.bill"), samples::sampleFile(Catalogue()[20], 20, 5));
    for (const bool network : {true, false}) {
        CallReadOptions options;
        options.paths = {dir.file("t.bill")};
        options.networkOrder = network;
        std::uint64_t calls = 0;
        // The count is above 0 after the increment, so the callback returns true each time and the
        // whole file is read.
        const auto files = forEachCall(options, [&](const Call&) { return ++calls > 0; });
        EXPECT_EQ(files[0].entry, 20) << files[0].skipReason;
        EXPECT_EQ(calls, 20u);
    }
}

TEST(CallReader, OneEntryReadsEveryFileAsThatType) {
    MixedFolder folder;
    CallReadOptions options;
    options.paths = {folder.dir.file("a-559.bill")};
    options.entries = {1};  // the same layout without the 64-byte header
    std::uint64_t calls = 0;
    const auto files = forEachCall(options, [&](const Call& call) {
        EXPECT_EQ(call.entry, 1);
        // The tenth call makes 10 < 10 false, which ends the reading with the count at exactly 10.
        return ++calls < 10;  // stops when asked
    });
    EXPECT_EQ(calls, 10u);
    EXPECT_EQ(files[0].entry, 1);
}

}  // namespace
}  // namespace tallyscope
