#include "analysis/concurrency_sweep.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <queue>
#include <thread>
#include <utility>

#include "analysis/parallel_for.h"

namespace tallyscope {

void CallIntervals::addChunk() {
    const std::size_t size =
        chunks_.empty() ? kFirstChunkEvents : std::min(kChunkEvents, chunks_.back().size() * 2);
    chunks_.emplace_back().reserve(size);
}

void CallIntervals::sort() {
    // The chunks below full size become one of exactly their events, and the last full-size
    // chunk gives back its reserve: 16 bytes a call from here on, and few runs to merge.
    std::size_t small = 0;
    std::size_t smallEvents = 0;
    while (small < chunks_.size() && chunks_[small].capacity() < kChunkEvents) {
        smallEvents += chunks_[small].size();
        ++small;
    }
    if (small > 1) {
        std::vector<std::int64_t> joined;
        joined.reserve(smallEvents);
        for (std::size_t i = 0; i < small; ++i) {
            joined.insert(joined.end(), chunks_[i].begin(), chunks_[i].end());
            std::vector<std::int64_t>().swap(chunks_[i]);
        }
        chunks_.erase(chunks_.begin() + 1, chunks_.begin() + static_cast<std::ptrdiff_t>(small));
        chunks_.front() = std::move(joined);
    }
    if (!chunks_.empty()) {
        chunks_.back().shrink_to_fit();
    }
    for (std::vector<std::int64_t>& chunk : chunks_) {
        std::sort(chunk.begin(), chunk.end());
    }
    sorted_ = true;
}

std::size_t CallIntervals::bytes() const {
    std::size_t bytes = 0;
    for (const std::vector<std::int64_t>& chunk : chunks_) {
        bytes += chunk.capacity() * sizeof(std::int64_t);
    }
    return bytes;
}

namespace {

// Counts the starts and ends of sorted runs into `change` on all cores: each slice of the
// seconds takes the events that count in it, found by a binary search in each chunk, so that no
// two threads add to the same count. False when a start is not on a whole second.
bool countSortedBySecond(const std::vector<const CallIntervals*>& runs, Milliseconds from,
                         std::size_t seconds, std::vector<std::int32_t>& change) {
    std::vector<const std::vector<std::int64_t>*> chunks;
    for (const CallIntervals* run : runs) {
        for (const std::vector<std::int64_t>& chunk : run->chunks()) {
            if (!chunk.empty()) {
                chunks.push_back(&chunk);
            }
        }
    }
    constexpr Milliseconds kEver = std::numeric_limits<Milliseconds>::max() / 4;
    // Few slices: each costs a binary search in every chunk.
    const std::size_t slices =
        std::min<std::size_t>(seconds, 2 * std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<bool> declined{false};
    parallelFor(slices, [&](std::size_t k) {
        const std::size_t lo = seconds * k / slices;
        const std::size_t hi = seconds * (k + 1) / slices;
        const bool last = k + 1 == slices;
        // Starts at [from + lo s, from + hi s) count in seconds lo to hi - 1, and so do ends
        // at (from + (lo - 1) s, from + (hi - 1) s]; the last slice takes everything after.
        const Milliseconds startFrom = from + static_cast<Milliseconds>(lo) * 1000;
        const Milliseconds startTo = last ? kEver : from + static_cast<Milliseconds>(hi) * 1000;
        const Milliseconds endFrom = startFrom - 999;
        const Milliseconds endTo = last ? kEver : startTo - 999;
        const std::int64_t first = from / 1000;
        for (const std::vector<std::int64_t>* chunk : chunks) {
            const auto begin = std::lower_bound(chunk->begin(), chunk->end(), endFrom * 2);
            const auto end =
                last ? chunk->end() : std::lower_bound(begin, chunk->end(), startTo * 2);
            for (auto event = begin; event != end; ++event) {
                const Milliseconds at = CallIntervals::time(*event);
                if (CallIntervals::isStart(*event)) {
                    if (at < startFrom || at >= startTo) {
                        continue;
                    }
                    if (at % 1000 != 0) {
                        declined = true;
                        return;
                    }
                    ++change[static_cast<std::size_t>(at / 1000 - first)];
                } else if (at < endTo) {
                    --change[static_cast<std::size_t>((at + 999) / 1000 - first)];
                }
            }
        }
    });
    return !declined;
}

// Walks the events of sorted runs in merged order.
class MergedEvents {
  public:
    explicit MergedEvents(const std::vector<const CallIntervals*>& runs) {
        for (const CallIntervals* run : runs) {
            for (const std::vector<std::int64_t>& chunk : run->chunks()) {
                if (!chunk.empty()) {
                    heap_.push({chunk.data(), chunk.data() + chunk.size()});
                }
            }
        }
    }
    bool next(std::int64_t& event) {
        if (heap_.size() == 1) {
            // One run left: no ordering to keep.
            Cursor& last = const_cast<Cursor&>(heap_.top());
            event = *last.at++;
            if (last.at == last.end) {
                heap_.pop();
            }
            return true;
        }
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

Peak SweepResult::bucket(std::size_t index) const {
    const auto found = std::lower_bound(
        buckets.begin(), buckets.end(), index,
        [](const std::pair<std::size_t, Peak>& entry, std::size_t i) { return entry.first < i; });
    return found != buckets.end() && found->first == index ? found->second : Peak{};
}

SweepResult sweepPeaks(const std::vector<const CallIntervals*>& runs, const SweepBuckets& buckets) {
    SweepResult result;
    std::uint64_t inProgress = 0;
    // Raises the peak of `bucket`, the last one listed or a new one after it.
    const auto raise = [&](std::size_t bucket, Milliseconds at) {
        if (result.buckets.empty() || result.buckets.back().first != bucket) {
            result.buckets.push_back({bucket, {inProgress, at}});
        } else if (inProgress > result.buckets.back().second.calls) {
            result.buckets.back().second = {inProgress, at};
        }
    };
    // The bucket the sweep has reached; those before it are final.
    std::size_t current = 0;
    const auto reach = [&](std::size_t bucket) {
        bucket = std::min(bucket, buckets.count);
        if (current >= bucket) {
            return;
        }
        // The calls in progress go on through the buckets passed over.
        if (inProgress > 0) {
            for (std::size_t passed = current + 1; passed < bucket; ++passed) {
                raise(passed, buckets.from + buckets.length * static_cast<Milliseconds>(passed));
            }
            if (bucket < buckets.count) {
                raise(bucket, buckets.from + buckets.length * static_cast<Milliseconds>(bucket));
            }
        }
        current = bucket;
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
            if (bucket < buckets.count) {
                raise(bucket, at);
            }
        }
    }
    return result;
}

std::optional<SweepResult> sweepPeaksBySecond(const std::vector<const CallIntervals*>& runs,
                                              const SweepBuckets& buckets, Milliseconds from,
                                              Milliseconds to) {
    // Two years of seconds: 250 MB of counts at most.
    constexpr Milliseconds kMostMs = Milliseconds{2} * 366 * 86'400'000;
    if (from % 1000 != 0 || to <= from || to - from > kMostMs) {
        return std::nullopt;
    }
    const std::int64_t first = from / 1000;
    const auto seconds = static_cast<std::size_t>((to - from + 999) / 1000);
    // Calls starting in each second, less those ending in it, counted on all cores: sorted runs
    // by slices of the seconds, others in pieces of the chunks with atomic increments. The sums
    // are whole numbers, the same in any order.
    std::vector<std::int32_t> change(seconds + 1, 0);
    const bool sorted = from >= 0 && std::all_of(runs.begin(), runs.end(),
                                                 [](const auto* run) { return run->sorted(); });
    if (sorted) {
        for (const CallIntervals* run : runs) {
            for (const std::vector<std::int64_t>& chunk : run->chunks()) {
                if (!chunk.empty() && (CallIntervals::time(chunk.front()) < from ||
                                       CallIntervals::time(chunk.back()) > to)) {
                    return std::nullopt;
                }
            }
        }
        if (!countSortedBySecond(runs, from, seconds, change)) {
            return std::nullopt;
        }
    }
    struct Piece {
        const std::int64_t* begin;
        const std::int64_t* end;
    };
    constexpr std::size_t kPieceEvents = std::size_t{1} << 18;
    std::vector<Piece> pieces;
    for (const CallIntervals* run : sorted ? std::vector<const CallIntervals*>{} : runs) {
        for (const std::vector<std::int64_t>& chunk : run->chunks()) {
            for (std::size_t at = 0; at < chunk.size(); at += kPieceEvents) {
                const std::size_t end = std::min(chunk.size(), at + kPieceEvents);
                pieces.push_back({chunk.data() + at, chunk.data() + end});
            }
        }
    }
    std::atomic<bool> declined{false};
    parallelFor(pieces.size(), [&](std::size_t p) {
        for (const std::int64_t* event = pieces[p].begin; event != pieces[p].end; ++event) {
            const Milliseconds at = CallIntervals::time(*event);
            if (at < from || at > to) {
                declined = true;
                return;
            }
            if (CallIntervals::isStart(*event)) {
                if (at % 1000 != 0) {
                    declined = true;
                    return;
                }
                std::atomic_ref(change[static_cast<std::size_t>(at / 1000 - first)])
                    .fetch_add(1, std::memory_order_relaxed);
            } else {
                std::atomic_ref(change[static_cast<std::size_t>((at + 999) / 1000 - first)])
                    .fetch_sub(1, std::memory_order_relaxed);
            }
        }
    });
    if (declined) {
        return std::nullopt;
    }
    SweepResult result;
    std::int64_t inProgress = 0;
    for (std::size_t i = 0; i < seconds; ++i) {
        inProgress += change[i];
        if (inProgress <= 0) {
            continue;
        }
        const auto calls = static_cast<std::uint64_t>(inProgress);
        const Milliseconds at = from + static_cast<Milliseconds>(i) * 1000;
        if (calls > result.overall.calls) {
            result.overall = {calls, at};
        }
        if (buckets.length > 0 && at >= buckets.from) {
            const auto bucket = static_cast<std::size_t>((at - buckets.from) / buckets.length);
            if (bucket >= buckets.count) {
                continue;
            }
            if (result.buckets.empty() || result.buckets.back().first != bucket) {
                result.buckets.push_back({bucket, {calls, at}});
            } else if (calls > result.buckets.back().second.calls) {
                result.buckets.back().second = {calls, at};
            }
        }
    }
    return result;
}

}  // namespace tallyscope
