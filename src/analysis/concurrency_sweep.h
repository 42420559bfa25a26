// Peak simultaneous calls: a sweep over the calls' starts and ends in time order. Each call
// costs two 8-byte events, 16 bytes a call.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tallyscope {

using Milliseconds = std::int64_t;

// The intervals [start, end) of one group's calls, as events. A call that ends at the moment
// another starts is not simultaneous with it: at equal times ends sort first.
class CallIntervals {
  public:
    void add(Milliseconds start, Milliseconds end) {
        if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
            addChunk();
        }
        chunks_.back().push_back(encode(start, true));
        chunks_.back().push_back(encode(end, false));
        ++calls_;
        sorted_ = false;
    }
    // Gives back what the last chunk holds in reserve, and sorts each chunk: the sweep merges
    // them.
    void sort();
    bool empty() const { return calls_ == 0; }
    // Whether every chunk is sorted: sort() was the last change.
    bool sorted() const { return sorted_; }
    std::size_t calls() const { return calls_; }
    std::size_t bytes() const;

    static Milliseconds time(std::int64_t event) { return event >> 1; }
    static bool isStart(std::int64_t event) { return (event & 1) != 0; }
    const std::vector<std::vector<std::int64_t>>& chunks() const { return chunks_; }

  private:
    // Events are kept in chunks, each twice the last up to 1 Mi events: unlike a growing vector,
    // nothing is copied, and what is held in reserve stays within one chunk.
    static constexpr std::size_t kFirstChunkEvents = 512;
    static constexpr std::size_t kChunkEvents = std::size_t{1} << 20;
    void addChunk();
    static std::int64_t encode(Milliseconds at, bool start) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(at) << 1) | (start ? 1 : 0);
    }
    std::vector<std::vector<std::int64_t>> chunks_;
    std::size_t calls_ = 0;
    bool sorted_ = true;
};

struct Peak {
    std::uint64_t calls = 0;
    std::optional<Milliseconds> at;  // the first moment the peak was reached
};

// Buckets of `length` from `from`: the sweep also gives each bucket its own peak, counting the
// calls already in progress when it begins.
struct SweepBuckets {
    Milliseconds from = 0;
    Milliseconds length = 0;  // 0: no buckets
    std::size_t count = 0;
};

struct SweepResult {
    Peak overall;
    // The buckets with a call in progress, by index in increasing order: a group busy on a few
    // days of a long period costs no more than those days.
    std::vector<std::pair<std::size_t, Peak>> buckets;

    // The peak of bucket `index`: none when no call was in progress in it.
    Peak bucket(std::size_t index) const;
};

// Sweeps the sorted intervals of several runs (threads, groups) together, as one set of calls.
SweepResult sweepPeaks(const std::vector<const CallIntervals*>& runs, const SweepBuckets& buckets);

// The same for runs sorted or not, with every interval inside [from, to) and every start on a
// whole second, by counting the starts and ends of each second of that span: with many runs
// (every group of every thread) this costs a pass over the calls instead of a merge. An end
// within a second counts at the next one, which changes nothing, since starts are whole
// seconds. Empty when the span is too long to count by second or a start is not whole.
std::optional<SweepResult> sweepPeaksBySecond(const std::vector<const CallIntervals*>& runs,
                                              const SweepBuckets& buckets, Milliseconds from,
                                              Milliseconds to);

}  // namespace tallyscope
