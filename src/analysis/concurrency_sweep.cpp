#include "analysis/concurrency_sweep.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace tallyscope {

void CallIntervals::sort() {
    std::sort(events_.begin(), events_.end());
}

namespace {

// Walks the events of sorted runs in merged order.
class MergedEvents {
  public:
    explicit MergedEvents(const std::vector<const CallIntervals*>& runs) {
        for (const CallIntervals* run : runs) {
            if (!run->empty()) {
                heap_.push({run->events().data(), run->events().data() + run->events().size()});
            }
        }
    }
    bool next(std::int64_t& event) {
        if (heap_.empty()) {
            return false;
        }
        Cursor cursor = heap_.top();
        heap_.pop();
        event = *cursor.at++;
        if (cursor.at != cursor.end) {
            heap_.push(cursor);
        }
        return true;
    }

  private:
    struct Cursor {
        const std::int64_t* at;
        const std::int64_t* end;
        bool operator>(const Cursor& other) const { return *at > *other.at; }
    };
    std::priority_queue<Cursor, std::vector<Cursor>, std::greater<Cursor>> heap_;
};

}  // namespace

SweepResult sweepPeaks(const std::vector<const CallIntervals*>& runs, const SweepBuckets& buckets) {
    SweepResult result;
    result.buckets.resize(buckets.count);
    std::uint64_t inProgress = 0;
    // The bucket the sweep has reached; those before it are final.
    std::size_t current = 0;
    const auto reach = [&](std::size_t bucket) {
        while (current < bucket && current < buckets.count) {
            ++current;
            if (current < buckets.count && inProgress > 0 &&
                inProgress > result.buckets[current].calls) {
                result.buckets[current] = {inProgress, buckets.from + buckets.length * current};
            }
        }
    };
    const auto bucketOf = [&](Milliseconds at) {
        return static_cast<std::size_t>((at - buckets.from) / buckets.length);
    };
    MergedEvents events(runs);
    std::int64_t event = 0;
    while (events.next(event)) {
        const Milliseconds at = CallIntervals::time(event);
        const bool bucketed = buckets.length > 0 && at > buckets.from;
        if (!CallIntervals::isStart(event)) {
            // The call is no longer in progress at `at`: it still is in a bucket begun before.
            if (bucketed) {
                reach(bucketOf(at - 1));
            }
            --inProgress;
            continue;
        }
        if (bucketed || (buckets.length > 0 && at == buckets.from)) {
            reach(bucketOf(at));
        }
        ++inProgress;
        if (inProgress > result.overall.calls) {
            result.overall = {inProgress, at};
        }
        if (buckets.length > 0 && at >= buckets.from) {
            const std::size_t bucket = bucketOf(at);
            if (bucket < buckets.count && inProgress > result.buckets[bucket].calls) {
                result.buckets[bucket] = {inProgress, at};
            }
        }
    }
    return result;
}

}  // namespace tallyscope
