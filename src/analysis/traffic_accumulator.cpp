/*
 * Adds calls up into one GroupTally per group key. count judges a call against the report's period
 * and boils it down to a CountedCall, while keeping the untimed and left-out counts and the time
 * span; addToGroup then adds it to the group's tallies, time slots and intervals. add does both
 * steps at once, whereas sharded sums run count on one accumulator and addCounted on another, so
 * the results are complete only after merging. Groups live in groups_, and known_ and lastGroup_
 * are shortcuts pointing into it that must be dropped when its entries go.
 */
#include "analysis/traffic_accumulator.h"

#include <cmath>

#include <utility>
#include "analysis/parallel_for.h"

namespace tallyscope {
namespace {

constexpr Milliseconds kHourMs = 3'600'000;

// Rounds down where C++ division rounds toward zero. Times before the epoch need this: -1 / 3600
// is 0, but second -1 belongs to slot -1, and slot 0 would otherwise take in two slots' worth of
// time.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

void addTally(Tally& tally, const CountedCall& call, std::string_view longCause) {
    ++tally.attempts;
    const bool answered = call.has(CountedCall::kAnswered);
    const bool hasDuration = call.has(CountedCall::kHasDuration);
    if (answered) {
        ++tally.answered;
        if (hasDuration) {
            tally.answeredSeconds += call.duration;
            tally.durations.add(call.duration);
        }
    }
    // An unanswered call without a duration goes into the bin of 0 seconds. An answered one
    // without a duration is in no bin, so the bins can add up to less than `attempts`.
    if (hasDuration || !answered) {
        ++tally.histogram[durationBin(hasDuration ? call.duration : 0.0)];
    }
    if (call.has(CountedCall::kHasFee)) {
        tally.fee += call.fee;
        ++tally.feeCalls;
    }
    if (call.has(CountedCall::kShortCause)) {
        tally.causes.addPacked(call.cause);
    } else if (call.has(CountedCall::kLongCause)) {
        tally.causes.add(longCause);
    }
}

}  // namespace

// Spreads the time from start to end over slots, touching three entries at most however long the
// call. Needs start < end. With hour slots, 0:30 to 3:30 adds 30 minutes to slot 0 and 30 to slot
// 3, then a step of +1 at slot 1 and -1 at slot 3. The running sum of the steps is 1 at slots 1
// and 2, the hours filled completely.
void addCarried(SlotTimes& slots, SlotTimesIndex& index, Milliseconds slotLength,
                Milliseconds start, Milliseconds end) {
    const std::int64_t first = floorDiv(start, slotLength);
    // `end` is exclusive: a call ending exactly at 1:00 has its last millisecond in hour 0 and
    // must not open hour 1.
    const std::int64_t last = floorDiv(end - 1, slotLength);
    if (first == last) {
        index.at(slots, first).partMs += end - start;
        return;
    }
    index.at(slots, first).partMs += (first + 1) * slotLength - start;
    // The reference stays good while slot first + 1 is added below, because entries of the map
    // never move.
    CarriedTime& lastSlot = index.at(slots, last);
    lastSlot.partMs += end - last * slotLength;
    if (last > first + 1) {
        ++index.at(slots, first + 1).wholeSlotsStep;
        --lastSlot.wholeSlotsStep;
    }
}

void Tally::merge(const Tally& other) {
    mergeCounts(other);
    durations.merge(other.durations);
}

// Leaves out `durations`, which merge adds separately.
void Tally::mergeCounts(const Tally& other) {
    attempts += other.attempts;
    answered += other.answered;
    answeredSeconds += other.answeredSeconds;
    fee += other.fee;
    feeCalls += other.feeCalls;
    for (std::size_t bin = 0; bin < histogram.size(); ++bin) {
        histogram[bin] += other.histogram[bin];
    }
    causes.merge(other.causes);
}

void GroupTally::merge(GroupTally&& other) {
    mergeSums(other);
    // Runs of intervals are moved over as they are and stay separate, so a merged group can hold
    // several.
    for (CallIntervals& run : other.intervals) {
        intervals.push_back(std::move(run));
    }
}

void GroupTally::mergeSums(const GroupTally& other) {
    total.merge(other.total);
    carriedMs += other.carriedMs;
    for (const auto& [bucket, tally] : other.buckets) {
        bucketIndex.at(buckets, bucket).merge(tally);
    }
    for (SlotTimes* slots : {&bucketTimes, &hourTimes}) {
        const SlotTimes& theirs = slots == &bucketTimes ? other.bucketTimes : other.hourTimes;
        for (const auto& [slot, time] : theirs) {
            // Written to the map without its index, which is fine because SlotIndex::at falls back
            // to the map for a slot it does not know. Steps can simply be added: the running sum
            // of the added steps equals the sum of both running sums.
            CarriedTime& mine = (*slots)[slot];
            mine.partMs += time.partMs;
            mine.wholeSlotsStep += time.wholeSlotsStep;
        }
    }
}

TrafficAccumulator::TrafficAccumulator(const ReportOptions& options) : options_(&options) {}

GroupTally& TrafficAccumulator::groupOf(const Call& call) {
    key_.clear();
    appendGroupKey(call, options_->keys, key_);
    // Calls of one group often follow each other.
    if (lastGroup_ == nullptr || key_ != lastKey_) {
        lastGroup_ = &findGroup(key_);
        lastKey_ = key_;
    }
    return *lastGroup_;
}

// Finds or makes a group through an open-addressed table with linear probing. The size starts at
// 64 and doubles, so it stays a power of two and `hash & mask` picks the place. It is kept at most
// half full (the 33rd group makes it 128), which guarantees the probing below meets an empty place
// and ends.
GroupTally& TrafficAccumulator::findGroup(std::string_view key) {
    if ((knownCount_ + 1) * 2 > known_.size()) {
        std::vector<KnownGroup> old = std::move(known_);
        known_.assign(old.empty() ? 64 : old.size() * 2, KnownGroup{});
        for (KnownGroup& entry : old) {
            if (entry.group != nullptr) {
                // The stored hash saves hashing each key again when the table grows.
                std::size_t i = entry.hash & (known_.size() - 1);
                while (known_[i].group != nullptr) {
                    i = (i + 1) & (known_.size() - 1);
                }
                known_[i] = std::move(entry);
            }
        }
    }
    const std::size_t hash = std::hash<std::string_view>{}(key);
    const std::size_t mask = known_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        KnownGroup& entry = known_[i];
        if (entry.group == nullptr) {
            // Entries of the map never move, so the table may point into it.
            entry = {hash, std::string(key), &groups_[std::string(key)]};
            ++knownCount_;
            return *entry.group;
        }
        if (entry.hash == hash && entry.key == key) {
            return *entry.group;
        }
    }
}

// Has to go with groups_.clear(), or the table and lastGroup_ would point at freed entries.
// lastKey_ may keep its text, since a null lastGroup_ forces a new lookup.
void TrafficAccumulator::forgetGroups() {
    lastGroup_ = nullptr;
    known_.clear();
    knownCount_ = 0;
}

// Sets both ends together, so the merges test earliest_ alone before reading latest_.
void TrafficAccumulator::touch(Milliseconds from, Milliseconds to) {
    earliest_ = earliest_ ? std::min(*earliest_, from) : from;
    latest_ = latest_ ? std::max(*latest_, to) : to;
}

void TrafficAccumulator::add(const Call& call) {
    CountedCall counted;
    if (count(call, counted)) {
        addToGroup(groupOf(call), counted, call.cause);
    }
}

// Takes a call that count has already accepted, perhaps on another accumulator. The untimed and
// left-out counts and the time span are not touched here; they come over with the merge of the
// accumulator that counted.
void TrafficAccumulator::addCounted(std::string_view key, const CountedCall& counted,
                                    std::string_view longCause) {
    // Calls of one group often follow each other.
    if (lastGroup_ == nullptr || key != lastKey_) {
        lastGroup_ = &findGroup(key);
        lastKey_ = key;
    }
    addToGroup(*lastGroup_, counted, longCause);
}

// Fills `counted` and returns whether the call adds anything to a group. For a period of 3600 to
// 7200 seconds, an answered call starting at 3000 and lasting 900 is no attempt and goes into
// leftOut_, yet returns true: its part from 3,600,000 to 3,900,000 ms is carried inside the
// period.
bool TrafficAccumulator::count(const Call& call, CountedCall& counted) {
    const ReportOptions& options = *options_;
    std::optional<double> duration = call.duration;
    // The record's own duration comes first; end minus start only fills in for a missing one.
    if (!duration && call.start && call.end) {
        duration = static_cast<double>(*call.end - *call.start);
    }
    if (duration && !(*duration >= 0.0 && std::isfinite(*duration))) {
        duration.reset();  // no call lasts less than nothing
    }
    // Without an answered field, a duration above 0 means answered; with neither, the call counts
    // as unanswered.
    const bool answered = call.answered.value_or(duration.value_or(0.0) > 0.0);
    const bool limited = options.from || options.to;
    counted = CountedCall();
    if (answered) {
        counted.flags |= CountedCall::kAnswered;
    }
    if (duration) {
        counted.flags |= CountedCall::kHasDuration;
        counted.duration = *duration;
    }
    if (call.fee) {
        counted.flags |= CountedCall::kHasFee;
        counted.fee = *call.fee;
    }
    if (!call.cause.empty()) {
        if (call.cause.size() <= CauseCounts::kMostPacked) {
            counted.flags |= CountedCall::kShortCause;
            counted.cause = CauseCounts::pack(call.cause);
        } else {
            counted.flags |= CountedCall::kLongCause;
        }
    }
    if (!call.start) {
        ++untimed_;
        // A call without a start cannot be placed in a period, so any limit leaves it out. Without
        // limits it still reaches the group's total.
        if (limited) {
            ++leftOut_;
            return false;
        }
        counted.flags |= CountedCall::kUntimed;
        return true;
    }
    const Milliseconds startMs = *call.start * 1000;
    Milliseconds endMs = startMs;
    // Only answered calls with a duration carry traffic; for others endMs stays at startMs and the
    // carried span is empty.
    if (answered && counted.has(CountedCall::kHasDuration)) {
        endMs = startMs + std::llround(counted.duration * 1000.0);
    }
    const Milliseconds fromMs = options.from ? *options.from * 1000 : startMs;
    // The extra millisecond lets a call of no length pass `startMs < toMs` when no end is set.
    const Milliseconds toMs = options.to ? *options.to * 1000 : endMs + 1;
    const bool attempt = startMs >= fromMs && startMs < toMs;
    // A call begun before the period still carries traffic inside it.
    const Milliseconds carriedFrom = std::max(startMs, fromMs);
    const Milliseconds carriedTo = std::min(endMs, toMs);
    if (!attempt && carriedFrom >= carriedTo) {
        ++leftOut_;
        return false;
    }
    if (attempt) {
        counted.flags |= CountedCall::kAttempt;
        counted.start = *call.start;
        touch(startMs, startMs);
    } else {
        ++leftOut_;
    }
    if (carriedFrom < carriedTo) {
        counted.carriedFrom = carriedFrom;
        counted.carriedTo = carriedTo;
        touch(carriedFrom, carriedTo);
    }
    return true;
}

void TrafficAccumulator::addToGroup(GroupTally& group, const CountedCall& counted,
                                    std::string_view longCause) {
    const ReportOptions& options = *options_;
    if (counted.has(CountedCall::kUntimed)) {
        addTally(group.total, counted, longCause);
        return;
    }
    if (counted.has(CountedCall::kAttempt)) {
        // With buckets the group's totals are their sum, made once at the end.
        if (options.bucketSeconds > 0) {
            // Bucket numbers come from seconds here and from milliseconds in addCarried, but
            // agree: with 900-second buckets a start at 4000 s is bucket 4 either way.
            addTally(
                group.bucketIndex.at(group.buckets, floorDiv(counted.start, options.bucketSeconds)),
                counted, longCause);
        } else {
            addTally(group.total, counted, longCause);
        }
    }
    const Milliseconds carriedFrom = counted.carriedFrom;
    const Milliseconds carriedTo = counted.carriedTo;
    if (carriedFrom < carriedTo) {
        group.carriedMs += carriedTo - carriedFrom;
        if (options.bucketSeconds > 0) {
            addCarried(group.bucketTimes, group.bucketTimesIndex, options.bucketSeconds * 1000,
                       carriedFrom, carriedTo);
        }
        if (!hoursFromBuckets(options)) {
            addCarried(group.hourTimes, group.hourTimesIndex, kHourMs, carriedFrom, carriedTo);
        }
        if (group.intervals.empty()) {
            group.intervals.emplace_back();
        }
        // New calls go into the first run; further runs come only from merging.
        group.intervals.front().add(carriedFrom, carriedTo);
    }
}

// Empties the groups on several threads but leaves their keys in groups_, so pointers to the
// entries stay valid.
void TrafficAccumulator::release() {
    std::vector<GroupTally*> spent;
    for (auto& [key, group] : groups_) {
        spent.push_back(&group);
    }
    parallelFor(spent.size(), [&](std::size_t i) { *spent[i] = GroupTally(); });
}

void TrafficAccumulator::mergeAll(const std::vector<TrafficAccumulator*>& others) {
    // Each group's parts side by side, so that groups merge on different threads.
    std::unordered_map<std::string, std::vector<GroupTally*>> parts;
    for (TrafficAccumulator* other : others) {
        for (auto& [key, group] : other->groups_) {
            parts[key].push_back(&group);
        }
    }
    std::vector<std::pair<GroupTally*, std::vector<GroupTally*>*>> work;
    for (auto& [key, groupParts] : parts) {
        // Groups are made here, on one thread, so that the map does not change while the threads
        // below write through pointers into it.
        work.emplace_back(&groups_[key], &groupParts);
    }
    // Each item owns one group and that group's parts, so the threads need no lock.
    parallelFor(work.size(), [&](std::size_t i) {
        GroupTally& mine = *work[i].first;
        for (GroupTally* part : *work[i].second) {
            // An empty group takes over the first part whole and adds only the rest. Attempts
            // alone would not show emptiness: with buckets, timed calls leave `total` at 0.
            if (mine.total.attempts == 0 && mine.intervals.empty() && mine.buckets.empty() &&
                mine.hourTimes.empty()) {
                mine = std::move(*part);
            } else {
                mine.merge(std::move(*part));
                // Freed here, on all cores, rather than one part after another below.
                *part = GroupTally();
            }
        }
    });
    forgetGroups();
    for (TrafficAccumulator* other : others) {
        // Only now, since the work above pointed into these maps.
        other->groups_.clear();
        other->forgetGroups();
        if (other->earliest_) {
            touch(*other->earliest_, *other->latest_);
        }
        untimed_ += other->untimed_;
        leftOut_ += other->leftOut_;
    }
}

void TrafficAccumulator::merge(TrafficAccumulator&& other) {
    for (auto& [key, group] : other.groups_) {
        // A key new here takes the other's group by move; one present in both is added up. Unlike
        // mergeAll, this runs on the calling thread alone.
        auto [mine, inserted] = groups_.try_emplace(key);
        if (inserted) {
            mine->second = std::move(group);
        } else {
            mine->second.merge(std::move(group));
        }
    }
    other.groups_.clear();
    other.forgetGroups();
    forgetGroups();
    if (other.earliest_) {
        touch(*other.earliest_, *other.latest_);
    }
    untimed_ += other.untimed_;
    leftOut_ += other.leftOut_;
}

}  // namespace tallyscope
