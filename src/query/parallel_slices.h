// Work on all cores: positions cut into slices that worker threads take in turn.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "reader/file_error.h"
#include "reader/progress.h"

namespace tallyscope {

// The number of threads to use when the caller asks for 0.
inline unsigned workerCount(unsigned requested) {
    if (requested > 0) {
        return requested;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs positions [0, count) in slices of `sliceSize` on `threads` threads. Each thread calls
// makeWorker() once and then worker(slice, begin, end) for each slice it takes; slices are
// numbered in position order. Stops taking slices once `progress` is cancelled, then throws
// Cancelled; a failure of one worker is rethrown after all have stopped.
template <typename MakeWorker>
void runSlices(std::uint64_t count, std::uint64_t sliceSize, unsigned threads, Progress* progress,
               MakeWorker makeWorker) {
    const std::uint64_t slices = sliceSize == 0 ? 0 : (count + sliceSize - 1) / sliceSize;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&] {
        try {
            auto worker = makeWorker();
            for (;;) {
                if (failed.load() || (progress && progress->cancelled())) {
                    return;
                }
                const std::uint64_t slice = next.fetch_add(1);
                if (slice >= slices) {
                    return;
                }
                const std::uint64_t begin = slice * sliceSize;
                worker(slice, begin, std::min(count, begin + sliceSize));
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure) {
                failure = std::current_exception();
            }
            failed = true;
        }
    };
    const auto used = static_cast<unsigned>(std::min<std::uint64_t>(workerCount(threads), slices));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < used; ++t) {
        pool.emplace_back(run);
    }
    if (used > 0) {
        run();  // the calling thread is one of the workers
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (progress && progress->cancelled()) {
        throw Cancelled();
    }
}

}  // namespace tallyscope
