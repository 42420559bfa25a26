// Progress and cancellation of long work, shared by the front ends.
#pragma once

#include <atomic>
#include <cstdint>

namespace tallyscope {

class Progress {
  public:
    virtual ~Progress() = default;
    // Called as bytes are read, often, and by work on several threads from all of them at once.
    virtual void advance(std::uint64_t bytes) { (void)bytes; }
    virtual bool cancelled() const { return false; }
};

// A progress that only carries a cancel flag, set from another thread.
class CancelFlag : public Progress {
  public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const override { return cancelled_.load(); }

  private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace tallyscope
