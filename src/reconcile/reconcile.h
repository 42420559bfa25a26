// Reconciling two sides' calls: which calls both sides hold, which differ and how, which only
// one side holds.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "reconcile/call_side.h"

namespace tallyscope {

// What became of a call, in the order the summary lists them. The first four are pairs.
enum class Outcome : std::uint8_t {
    Matched,           // same duration
    WithinTolerance,   // durations differ by at most the duration tolerance
    DurationMismatch,  // beyond it
    FeeMismatch,       // durations agree, both sides have a fee and the fees differ
    OnlyLeft,
    OnlyRight,
    Duplicate,   // another call of its side has the same key, start and duration
    Unreadable,  // no start or no duration
};
inline constexpr std::size_t kOutcomeCount = 8;
inline bool isPair(Outcome outcome) {
    return outcome <= Outcome::FeeMismatch;
}

// "matched", "within_tolerance", ...: the category column of the detail.
std::string_view outcomeName(Outcome outcome);
// "matched within tolerance", ...: the summary's row titles.
std::string_view outcomeLabel(Outcome outcome);

enum class KeyNumbers : std::uint8_t { CallingAndCalled, Calling, Called };

struct ReconcileOptions {
    KeyNumbers key = KeyNumbers::CallingAndCalled;
    std::int64_t timeToleranceSeconds = 5;
    std::int32_t durationToleranceMs = 1000;
    double feeTolerance = 0;
    // Seconds the right side's clock is ahead of the left's; nullopt: estimated.
    std::optional<std::int64_t> clockOffsetSeconds;
};

struct ClockOffset {
    std::int64_t seconds = 0;
    bool estimated = false;      // false: given
    bool found = false;          // estimated and enough pairs agreed on it
    std::uint64_t pairs = 0;     // unambiguous pairs: a key with one call on each side
    std::uint64_t agreeing = 0;  // of them, within the time tolerance of the estimate
};

inline constexpr std::uint32_t kNoPartner = std::numeric_limits<std::uint32_t>::max();

struct CallResult {
    Outcome outcome = Outcome::Unreadable;
    // A pair's call on the other side; for a duplicate, the call of its own side it repeats.
    std::uint32_t partner = kNoPartner;
};

struct CategoryTotals {
    std::array<std::uint64_t, 2> calls{};  // left, right
    std::array<std::int64_t, 2> durationMs{};
    std::array<double, 2> fee{};
};

struct Reconciliation {
    ClockOffset offset;
    std::vector<CallResult> left, right;  // by call index
    std::array<CategoryTotals, kOutcomeCount> totals{};

    const CategoryTotals& operator[](Outcome outcome) const {
        return totals[static_cast<std::size_t>(outcome)];
    }
    // True when every call of both sides is in a matched pair (within the tolerances).
    bool allMatched() const;
};

// Throws std::invalid_argument when a side holds no calls.
Reconciliation reconcile(const CallSide& left, const CallSide& right,
                         const ReconcileOptions& options);

// The mode of the start differences (right minus left, seconds), refined to the median of the
// differences within `toleranceSeconds` of it. Found when at least three differences, and at
// least half of them, agree.
ClockOffset estimateClockOffset(std::vector<std::int64_t> differences,
                                std::int64_t toleranceSeconds);

}  // namespace tallyscope
