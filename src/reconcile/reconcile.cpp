/*
 * Pairs calls of two sides that share their numbers and start at nearly the same time, and adds up
 * calls, durations and fees for each outcome. Each side is first reduced to a sorted list of
 * entries, which also marks repeated calls; the two lists are then walked in step, key by key.
 * When no clock offset is given, an extra walk first gathers start differences to estimate it,
 * since pairing compares starts corrected by it. Results are kept by a call's index in its side,
 * while the walks use positions in the sorted lists; Entry::index leads from one to the other.
 */
#include "reconcile/reconcile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tallyscope {
namespace {

// Indexed by the value of Outcome, as are the labels below, so both must keep the order of the
// enum.
constexpr std::string_view kNames[kOutcomeCount] = {
    "matched",   "within_tolerance", "duration_mismatch", "fee_mismatch",
    "only_left", "only_right",       "duplicate",         "unreadable",
};
constexpr std::string_view kLabels[kOutcomeCount] = {
    "matched",           "matched within tolerance",
    "duration mismatch", "fee mismatch",
    "only left",         "only right",
    "duplicate",         "unreadable",
};

// The numbers a call is matched by, as one comparable value.
struct Key {
    NumberKey first, second;
    friend auto operator<=>(const Key&, const Key&) = default;
};

// With one number chosen, the second stays empty and is the same for every call, so it never
// decides a comparison. With both, direction counts: a call from A to B and one from B to A have
// different keys.
Key keyOf(const StoredCall& call, KeyNumbers numbers) {
    switch (numbers) {
        case KeyNumbers::Calling:
            return {call.calling, {}};
        case KeyNumbers::Called:
            return {call.called, {}};
        case KeyNumbers::CallingAndCalled:
            break;
    }
    return {call.calling, call.called};
}

// Mixes a key into 64 bits, so that sorting compares one integer and touches the stored calls
// only when two keys collide or agree.
std::uint64_t hashOf(const Key& key) {
    const auto mix = [](std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    };
    // The first number is mixed before the second joins, so the two are not interchangeable. The
    // lengths go into high bits to tell apart equal digits of different length; where hashes still
    // collide, comparing the keys decides.
    return mix(mix(key.first.digits ^ (std::uint64_t{key.first.length} << 56)) ^ key.second.digits ^
               (std::uint64_t{key.second.length} << 48));
}

// A side's readable calls in key, start, duration order; their duplicates marked. Each entry
// carries what matching compares, so the stored calls are read in order only.
class SortedSide {
  public:
    struct Entry {
        std::uint64_t hash;
        LocalSeconds start;
        std::int32_t durationMs;
        std::uint32_t index;
    };

    // Sizes results to the side, with every call starting as Unreadable and without a partner;
    // calls that get no entry keep that. The side must outlive this object, and its indexes must
    // fit in 32 bits and stay below kNoPartner.
    SortedSide(const CallSide& side, KeyNumbers numbers, std::vector<CallResult>& results)
        : side_(side), numbers_(numbers) {
        results.assign(side.size(), CallResult{});
        std::size_t readable = 0;
        for (std::size_t i = 0; i < side.size(); ++i) {
            readable += side[i].readable();
        }
        entries_.reserve(readable);
        for (std::size_t i = 0; i < side.size(); ++i) {
            const StoredCall& call = side[i];
            if (call.readable()) {
                entries_.push_back({hashOf(keyOf(call, numbers)), call.start, call.durationMs,
                                    static_cast<std::uint32_t>(i)});
            }
        }
        // Puts calls of one key next to each other, ordered by start, which the runs and the time
        // window of the matching rely on. The index settles full ties, so the lowest one leads
        // each group of equal calls.
        std::sort(entries_.begin(), entries_.end(), [&](const Entry& x, const Entry& y) {
            if (x.hash != y.hash) {
                return x.hash < y.hash;
            }
            if (auto c = key(x) <=> key(y); c != 0) {
                return c < 0;
            }
            if (x.start != y.start) {
                return x.start < y.start;
            }
            if (x.durationMs != y.durationMs) {
                return x.durationMs < y.durationMs;
            }
            return x.index < y.index;
        });
        // The first of equal calls (in reading order) stands; the others repeat it.
        std::size_t kept = 0;
        // Example: four entries of one key and duration start at 100, 100, 100 and 160, with
        // indexes 4, 7, 9 and 12. Calls 7 and 9 become duplicates of 4, and the entries of 4 and
        // 12 move to positions 0 and 1. As kept never passes i, no entry is overwritten before it
        // is read.
        for (std::size_t i = 0; i < entries_.size();) {
            std::size_t j = i + 1;
            const Entry& first = entries_[i];
            while (j < entries_.size() && entries_[j].start == first.start &&
                   entries_[j].durationMs == first.durationMs && sameKey(entries_[j], first)) {
                results[entries_[j].index] = {Outcome::Duplicate, first.index};
                ++j;
            }
            entries_[kept++] = first;
            i = j;
        }
        entries_.resize(kept);
        entries_.shrink_to_fit();
    }

    std::size_t size() const { return entries_.size(); }
    const Entry& operator[](std::size_t position) const { return entries_[position]; }
    // Whether the key at `position` comes before (or equals) the other side's at its position,
    // in the order both sides are sorted by.
    bool before(std::size_t position, const SortedSide& other, std::size_t at) const {
        const Entry& x = entries_[position];
        const Entry& y = other.entries_[at];
        return x.hash != y.hash ? x.hash < y.hash : key(x) < other.key(y);
    }
    bool same(std::size_t position, const SortedSide& other, std::size_t at) const {
        const Entry& x = entries_[position];
        const Entry& y = other.entries_[at];
        return x.hash == y.hash && key(x) == other.key(y);
    }
    // The end of the run of calls with the key of the call at `begin`.
    std::size_t runEnd(std::size_t begin) const {
        std::size_t end = begin + 1;
        while (end < entries_.size() && sameKey(entries_[end], entries_[begin])) {
            ++end;
        }
        return end;
    }

  private:
    Key key(const Entry& entry) const { return keyOf(side_[entry.index], numbers_); }
    bool sameKey(const Entry& x, const Entry& y) const {
        return x.hash == y.hash && key(x) == key(y);
    }

    const CallSide& side_;
    KeyNumbers numbers_;
    std::vector<Entry> entries_;
};

// Walks the runs of calls with the same key on both sides, calling visit(leftBegin, leftEnd,
// rightBegin, rightEnd) with positions in the sides' orders; a key only one side has comes
// with an empty range on the other.
template <class Visit>
void forEachKey(const SortedSide& left, const SortedSide& right, Visit visit) {
    // Example, with keys in the order A, B, C: left A A C and right A B give visit(0, 2, 0, 1),
    // visit(2, 2, 1, 2) and visit(2, 3, 2, 2).
    std::size_t i = 0, j = 0;
    const std::size_t n = left.size(), m = right.size();
    while (i < n || j < m) {
        // The end checks come first because before() and same() read an entry at both positions.
        if (j == m || (i < n && left.before(i, right, j) && !left.same(i, right, j))) {
            const std::size_t end = left.runEnd(i);
            visit(i, end, j, j);
            i = end;
        } else if (i == n || !left.same(i, right, j)) {
            const std::size_t end = right.runEnd(j);
            visit(i, i, j, end);
            j = end;
        } else {
            const std::size_t leftEnd = left.runEnd(i), rightEnd = right.runEnd(j);
            visit(i, leftEnd, j, rightEnd);
            i = leftEnd;
            j = rightEnd;
        }
    }
}

struct Candidate {
    std::int64_t startGap;      // |right start - offset - left start|
    std::int64_t durationGap;   // |right duration - left duration|, ms
    std::uint32_t left, right;  // positions in the sides' orders
};

// The duration is judged first, so a pair that differs in both duration and fee is a duration
// mismatch.
Outcome pairOutcome(const StoredCall& l, const StoredCall& r, const ReconcileOptions& options) {
    const std::int64_t gap = std::abs(std::int64_t{r.durationMs} - l.durationMs);
    if (gap > options.durationToleranceMs) {
        return Outcome::DurationMismatch;
    }
    // The small margin absorbs the rounding of doubles: 0.8 - 0.7 comes out slightly above 0.1 and
    // would otherwise fail a tolerance of 0.1. A fee missing on either side is no mismatch.
    if (l.hasFee() && r.hasFee() && std::abs(r.fee - l.fee) > options.feeTolerance + 1e-9) {
        return Outcome::FeeMismatch;
    }
    return gap == 0 ? Outcome::Matched : Outcome::WithinTolerance;
}

void addTo(CategoryTotals& totals, int side, const StoredCall& call) {
    totals.calls[side] += 1;
    if (call.hasDuration()) {
        totals.durationMs[side] += call.durationMs;
    }
    if (call.hasFee()) {
        totals.fee[side] += call.fee;
    }
}

}  // namespace

std::string_view outcomeName(Outcome outcome) {
    return kNames[static_cast<std::size_t>(outcome)];
}
std::string_view outcomeLabel(Outcome outcome) {
    return kLabels[static_cast<std::size_t>(outcome)];
}

bool Reconciliation::allMatched() const {
    for (std::size_t i = 0; i < kOutcomeCount; ++i) {
        const auto outcome = static_cast<Outcome>(i);
        if (outcome != Outcome::Matched && outcome != Outcome::WithinTolerance &&
            (totals[i].calls[0] != 0 || totals[i].calls[1] != 0)) {
            return false;
        }
    }
    return true;
}

Reconciliation reconcile(const CallSide& left, const CallSide& right,
                         const ReconcileOptions& options) {
    for (const CallSide* side : {&left, &right}) {
        if (side->size() == 0) {
            throw std::invalid_argument("the " + side->name() + " side holds no calls");
        }
    }
    Reconciliation result;
    // Building these also sizes result.left and result.right, which the steps below write by
    // index.
    const SortedSide lefts(left, options.key, result.left);
    const SortedSide rights(right, options.key, result.right);
    const std::int64_t tolerance = options.timeToleranceSeconds;

    if (options.clockOffsetSeconds) {
        result.offset.seconds = *options.clockOffsetSeconds;
    } else {
        std::vector<std::int64_t> differences;
        forEachKey(lefts, rights,
                   [&](std::size_t i, std::size_t iEnd, std::size_t j, std::size_t jEnd) {
                       // With several calls of a key on one side there is no telling which belong
                       // together. A single left call at 1000 and a single right call at 1037 add
                       // the difference 37.
                       if (iEnd - i == 1 && jEnd - j == 1) {
                           differences.push_back(rights[j].start - lefts[i].start);
                       }
                   });
        result.offset = estimateClockOffset(std::move(differences), tolerance);
    }
    const std::int64_t offset = result.offset.seconds;

    std::vector<Candidate> candidates;
    const auto pair = [&](std::uint32_t l, std::uint32_t r) {
        const StoredCall& a = left[l];
        const StoredCall& b = right[r];
        const Outcome outcome = pairOutcome(a, b, options);
        result.left[l] = {outcome, r};
        result.right[r] = {outcome, l};
    };
    forEachKey(
        lefts, rights, [&](std::size_t i, std::size_t iEnd, std::size_t j, std::size_t jEnd) {
            // Both runs are in start order, so each left call's candidates are a window of the
            // right run that only moves forward.
            candidates.clear();
            std::size_t windowBegin = j;
            for (std::size_t li = i; li < iEnd; ++li) {
                const SortedSide::Entry& a = lefts[li];
                // Example: with offset 37 and tolerance 5, a left call at 1000 can pair with right
                // starts from 1032 to 1042. What is skipped here is too early for the later left
                // calls as well.
                while (windowBegin < jEnd &&
                       rights[windowBegin].start - offset < a.start - tolerance) {
                    ++windowBegin;
                }
                // Scans ahead without moving windowBegin, as the next left call may reach the same
                // right calls.
                for (std::size_t rj = windowBegin; rj < jEnd; ++rj) {
                    const SortedSide::Entry& b = rights[rj];
                    const std::int64_t gap = b.start - offset - a.start;
                    if (gap > tolerance) {
                        break;
                    }
                    candidates.push_back(
                        {std::abs(gap), std::abs(std::int64_t{b.durationMs} - a.durationMs),
                         static_cast<std::uint32_t>(li), static_cast<std::uint32_t>(rj)});
                }
            }
            if (candidates.size() > 1) {
                std::sort(candidates.begin(), candidates.end(),
                          [](const Candidate& x, const Candidate& y) {
                              // Closest start first, then closest duration; the positions settle
                              // ties, which keeps the pairing reproducible.
                              if (x.startGap != y.startGap) {
                                  return x.startGap < y.startGap;
                              }
                              if (x.durationGap != y.durationGap) {
                                  return x.durationGap < y.durationGap;
                              }
                              return x.left != y.left ? x.left < y.left : x.right < y.right;
                          });
            }
            for (const Candidate& candidate : candidates) {
                const std::uint32_t l = lefts[candidate.left].index;
                const std::uint32_t r = rights[candidate.right].index;
                // A candidate counts only while both its calls are free. Left starts 100 and 103
                // against a right start of 102, with offset 0 and tolerance 5, have gaps 2 and 1:
                // 103 gets the right call and 100 ends up only left.
                if (result.left[l].partner == kNoPartner && result.right[r].partner == kNoPartner) {
                    pair(l, r);
                }
            }
            // Whatever is still unpaired had no candidate or lost them to other pairs. Keys that
            // only one side has are covered too, as the other range is then empty.
            for (std::size_t li = i; li < iEnd; ++li) {
                CallResult& call = result.left[lefts[li].index];
                if (call.partner == kNoPartner) {
                    call.outcome = Outcome::OnlyLeft;
                }
            }
            for (std::size_t rj = j; rj < jEnd; ++rj) {
                CallResult& call = result.right[rights[rj].index];
                if (call.partner == kNoPartner) {
                    call.outcome = Outcome::OnlyRight;
                }
            }
        });

    // Runs last, once the outcomes are final. Each call counts under one outcome, duplicates and
    // unreadable ones included, and a pair counts once on each side.
    for (std::size_t i = 0; i < left.size(); ++i) {
        addTo(result.totals[static_cast<std::size_t>(result.left[i].outcome)], 0, left[i]);
    }
    for (std::size_t i = 0; i < right.size(); ++i) {
        addTo(result.totals[static_cast<std::size_t>(result.right[i].outcome)], 1, right[i]);
    }
    return result;
}

}  // namespace tallyscope
