// The running sums of a traffic report over the calls one thread has seen. Partial results of
// several threads merge into one, which makes the report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/cause_counts.h"
#include "analysis/concurrency_sweep.h"
#include "analysis/duration_counts.h"
#include "analysis/slot_index.h"
#include "analysis/traffic_report.h"

namespace tallyscope {

// Time carried in a set of slots (buckets or hours): each call adds its part of the slot it
// starts and ends in, and a step for the whole slots between, so a long call costs no more
// than a short one.
struct CarriedTime {
    std::int64_t partMs = 0;
    std::int64_t wholeSlotsStep = 0;
};
using SlotTimes = std::unordered_map<std::int64_t, CarriedTime>;
using SlotTimesIndex = SlotIndex<SlotTimes>;
void addCarried(SlotTimes& slots, SlotTimesIndex& index, Milliseconds slotLength,
                Milliseconds start, Milliseconds end);

struct Tally {
    std::uint64_t attempts = 0;
    std::uint64_t answered = 0;
    double answeredSeconds = 0;
    double fee = 0;
    std::uint64_t feeCalls = 0;
    DurationCounts durations;  // of the answered calls
    DurationHistogram histogram{};
    CauseCounts causes;

    void merge(const Tally& other);
    // All but the durations, which the caller merges at once (DurationCounts::sum).
    void mergeCounts(const Tally& other);
};

// Buckets that divide an hour add up to its traffic: then no hours are kept apart.
inline bool hoursFromBuckets(const ReportOptions& options) {
    return options.bucketSeconds > 0 && 3600 % options.bucketSeconds == 0;
}

struct GroupTally {
    Tally total;  // with buckets only the calls in none (without a start); else all
    std::int64_t carriedMs = 0;
    std::unordered_map<std::int64_t, Tally> buckets;  // by start / bucket length
    SlotTimes bucketTimes;
    SlotTimes hourTimes;                   // unless hoursFromBuckets()
    std::vector<CallIntervals> intervals;  // one run a thread
    // Where the entries of the maps above are, for adding calls.
    SlotIndex<std::unordered_map<std::int64_t, Tally>> bucketIndex;
    SlotTimesIndex bucketTimesIndex;
    SlotTimesIndex hourTimesIndex;

    void merge(GroupTally&& other);
    // Everything but the calls' intervals.
    void mergeSums(const GroupTally& other);
};

// What the sums take from a call, once it is known to count: small and of fixed size, so that
// calls can be handed to another thread in batches. The call's group key, and a cause too long
// to pack, are kept in a text beside it.
struct CountedCall {
    enum Flag : std::uint8_t {
        kUntimed = 1,  // no start: counted in the group's total only
        kAttempt = 2,  // started inside the period
        kAnswered = 4,
        kHasDuration = 8,
        kHasFee = 16,
        kShortCause = 32,  // `cause` holds it packed
        kLongCause = 64,   // the text holds it after the key
    };
    LocalSeconds start = 0;
    Milliseconds carriedFrom = 0,
                 carriedTo = 0;  // traffic carried inside the period when from < to
    double duration = 0;
    double fee = 0;
    std::uint64_t cause = 0;
    std::uint32_t textOffset = 0;
    std::uint32_t keyLength = 0;
    std::uint32_t causeLength = 0;
    std::uint8_t flags = 0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

class TrafficAccumulator {
  public:
    explicit TrafficAccumulator(const ReportOptions& options);
    void add(const Call& call);
    // The first half of add(): counts what stays out of the groups (untimed, left out) and the
    // span of time, and says whether the call goes into its group, as `counted`.
    bool count(const Call& call, CountedCall& counted);
    // The second half: adds a counted call to the group of `key`; `longCause` is the cause when
    // it is flagged kLongCause.
    void addCounted(std::string_view key, const CountedCall& counted, std::string_view longCause);
    void merge(TrafficAccumulator&& other);
    // Merges several at once, group by group on all cores; they are left empty.
    void mergeAll(const std::vector<TrafficAccumulator*>& others);
    // Frees the groups' sums on all cores rather than by one destructor, group by group.
    void release();

    const ReportOptions& options() const { return *options_; }
    // Groups by key, in no particular order.
    const std::unordered_map<std::string, GroupTally>& groups() const { return groups_; }
    std::unordered_map<std::string, GroupTally>& groups() { return groups_; }
    // The earliest and latest moments a counted call touches; empty before any.
    std::optional<Milliseconds> earliest() const { return earliest_; }
    std::optional<Milliseconds> latest() const { return latest_; }
    std::uint64_t untimedCalls() const { return untimed_; }
    std::uint64_t leftOutCalls() const { return leftOut_; }

  private:
    GroupTally& groupOf(const Call& call);
    GroupTally& findGroup(std::string_view key);
    void addToGroup(GroupTally& group, const CountedCall& counted, std::string_view longCause);
    void forgetGroups();
    void touch(Milliseconds from, Milliseconds to);

    // The groups by key in an open-addressing table, so that finding a call's group is a
    // hash and a probe in one array, not a walk through the map's nodes.
    struct KnownGroup {
        std::size_t hash = 0;
        std::string key;
        GroupTally* group = nullptr;  // none: free
    };

    const ReportOptions* options_;
    std::unordered_map<std::string, GroupTally> groups_;
    std::string key_;
    std::string lastKey_;
    GroupTally* lastGroup_ = nullptr;
    std::vector<KnownGroup> known_;
    std::size_t knownCount_ = 0;
    std::optional<Milliseconds> earliest_, latest_;
    std::uint64_t untimed_ = 0;
    std::uint64_t leftOut_ = 0;
};

// The report of the merged sums. `fileNames` gives the path of each file index, for the file
// key. Throws ReportError when the calls span more buckets or hours than a report can hold.
// The sums are spent after it: release() frees them on all cores.
TrafficReport makeTrafficReport(TrafficAccumulator&& sums,
                                const std::vector<std::string>& fileNames = {});

}  // namespace tallyscope
