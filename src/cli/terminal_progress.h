// The one-line progress indicator on standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "reader/progress.h"

namespace tallyscope {

// Shows records, MB/s and percent once work has lasted a second, only when standard error is a
// terminal; clear() removes the line. The reading threads of a job advance it at once: one of
// them draws while the others go on.
class TerminalProgress : public Progress {
  public:
    // A total of 0 shows bytes read instead of a percentage; `allowed` false shows nothing.
    explicit TerminalProgress(std::uint64_t totalBytes, bool allowed = true);
    ~TerminalProgress() override;
    void advance(std::uint64_t bytes) override;
    void setRecords(std::uint64_t records) { records_.store(records, std::memory_order_relaxed); }
    void clear();
    std::uint64_t bytesRead() const { return bytes_.load(std::memory_order_relaxed); }

  private:
    bool enabled_;
    std::uint64_t totalBytes_;
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<std::uint64_t> records_{0};
    std::chrono::steady_clock::time_point start_;
    std::mutex drawing_;  // guards the two below and the line on standard error
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace tallyscope
