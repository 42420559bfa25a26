// The one-line progress indicator on standard error.
#pragma once

#include <chrono>
#include <cstdint>

#include "reader/progress.h"

namespace tallyscope {

// Shows records, MB/s and percent once work has lasted a second, only when standard error is a
// terminal; clear() removes the line.
class TerminalProgress : public Progress {
  public:
    // A total of 0 shows bytes read instead of a percentage; `allowed` false shows nothing.
    explicit TerminalProgress(std::uint64_t totalBytes, bool allowed = true);
    ~TerminalProgress() override;
    void advance(std::uint64_t bytes) override;
    void setRecords(std::uint64_t records) { records_ = records; }
    void clear();

  private:
    bool enabled_;
    bool shown_ = false;
    std::uint64_t totalBytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t records_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace tallyscope
