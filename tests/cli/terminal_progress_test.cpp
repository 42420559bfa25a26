// The progress line is advanced by every reading thread of a job at once.
#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tallyscope {
namespace {

TEST(TerminalProgress, ThreadsAdvancingAtOnceLoseNoBytes) {
    constexpr int kThreads = 8;
    constexpr int kSteps = 200'000;
    for (const bool shown : {false, true}) {
        // The total is exactly what the threads add together, 8 × 200,000 × 3 = 4,800,000 bytes,
        // so a single lost update shows in the count.
        TerminalProgress progress(std::uint64_t{kThreads} * kSteps * 3, shown);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&progress, t] {
                for (int i = 0; i < kSteps; ++i) {
                    progress.advance(3);
                    // Each thread reports records from its own range, so the stored figure jumps
                    // between ranges while bytes are being added; only the byte count has a
                    // predictable end value.
                    progress.setRecords(static_cast<std::uint64_t>(t) * kSteps + i);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(progress.bytesRead(), std::uint64_t{kThreads} * kSteps * 3);
        progress.clear();
    }
}

}  // namespace
}  // namespace tallyscope
