/*
 * Counts bytes for several threads and redraws one status line from whichever thread gets the
 * lock. advance() adds to the atomic total first and draws second, so a thread that finds the lock
 * taken loses no bytes. clear() waits for the lock instead, because the line must be gone when it
 * returns; the destructor calls it too.
 */
#include "cli/terminal_progress.h"

#include <unistd.h>

#include <cstdio>

namespace tallyscope {

TerminalProgress::TerminalProgress(std::uint64_t totalBytes, bool allowed)
    : enabled_(allowed && ::isatty(STDERR_FILENO) == 1),
      totalBytes_(totalBytes),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

TerminalProgress::~TerminalProgress() {
    clear();
}

void TerminalProgress::advance(std::uint64_t bytes) {
    // fetch_add() returns the total before the addition, hence the second addition. Bytes are
    // counted even when nothing is shown, which keeps bytesRead() right.
    const std::uint64_t read = bytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (!enabled_) {
        return;
    }
    const std::unique_lock lock(drawing_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;  // another thread is drawing
    }
    const auto now = std::chrono::steady_clock::now();
    // After a draw at 1.0 s the next comes at 1.2 s at the earliest. The first second also keeps
    // the division by elapsed time below away from zero.
    if (now - start_ < std::chrono::seconds(1) ||
        now - lastDraw_ < std::chrono::milliseconds(200)) {
        return;
    }
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytesPerSecond = static_cast<double>(read) / 1e6 / seconds;
    if (totalBytes_ == 0) {
        // Indexing: the total is not known until the folders are listed.
        std::fprintf(stderr, "\r\033[Kindexing: %.0f MB read  %.1f MB/s",
                     static_cast<double>(read) / 1e6, megabytesPerSecond);
    } else {
        const double percent = 100.0 * static_cast<double>(read) / static_cast<double>(totalBytes_);
        // More bytes than the total may be reported: 105 MB of 100 MB shows as 100%.
        std::fprintf(stderr, "\r\033[K%llu records  %.1f MB/s  %.0f%%",
                     static_cast<unsigned long long>(records_.load(std::memory_order_relaxed)),
                     megabytesPerSecond, percent > 100.0 ? 100.0 : percent);
    }
    std::fflush(stderr);
    shown_ = true;
}

void TerminalProgress::clear() {
    const std::lock_guard lock(drawing_);
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
}

}  // namespace tallyscope
