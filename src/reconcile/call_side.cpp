/*
 * Packs each call into a StoredCall and puts its raw numbers and note into shared text chunks.
 * add() makes the matching keys, marks which optional values are there by flags, and lets
 * storeText() write the three texts end to end. A single offset and three lengths then suffice for
 * calling(), called() and note() to find them again through textAt().
 */
#include "reconcile/call_side.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tallyscope {
namespace {

std::string_view cut(std::string_view text) {
    return text.substr(0, CallSide::kMaxTextLength);
}

// Limits the result to plus or minus 2147483647 ms, almost 25 days, as casting a larger double
// would be undefined; 2.5 s gives 2500. The negated test also catches NaN.
std::int32_t toMilliseconds(double seconds) {
    const double ms = std::round(seconds * 1000.0);
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (!(ms > -kMax && ms < kMax)) {
        return ms < 0 ? -std::numeric_limits<std::int32_t>::max()
                      : std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(ms);
}

}  // namespace

CallSide::CallSide(std::string name, PrefixRules rules)
    : name_(std::move(name)), rules_(std::move(rules)) {}

void CallSide::add(const Call& call) {
    StoredCall& stored = calls_.emplace_back();
    stored.record = call.record;
    stored.file = call.file;
    // The keys are made from the full numbers, before cut() shortens the text kept for display.
    stored.calling = rules_.key(call.calling);
    stored.called = rules_.key(call.called);
    if (call.start) {
        stored.start = *call.start;
        stored.flags |= StoredCall::kHasStart;
    }
    if (call.duration && std::isfinite(*call.duration)) {
        stored.durationMs = toMilliseconds(*call.duration);
        stored.flags |= StoredCall::kHasDuration;
    }
    if (call.fee && std::isfinite(*call.fee)) {
        stored.fee = *call.fee;
        stored.flags |= StoredCall::kHasFee;
    }
    std::string_view note;
    // Only a call without start or duration gets a note. The problems found while reading come
    // first, since they say more than the general texts.
    if (!stored.readable()) {
        note = !call.problems.empty() ? std::string_view(call.problems)
               : !call.start          ? std::string_view("no start")
               : call.end && *call.end < *call.start
                   ? std::string_view("no duration: it ends before it starts")
                   : std::string_view("no duration");
    }
    const std::string_view calling = cut(call.calling), called = cut(call.called);
    note = cut(note);
    stored.text = storeText(calling, called, note);
    // The lengths fit 16 bits because cut() limits each text to 1024 bytes.
    stored.callingLength = static_cast<std::uint16_t>(calling.size());
    stored.calledLength = static_cast<std::uint16_t>(called.size());
    stored.noteLength = static_cast<std::uint16_t>(note.size());
}

std::uint32_t CallSide::storeText(std::string_view a, std::string_view b, std::string_view c) {
    const std::size_t length = a.size() + b.size() + c.size();
    // The three texts must lie in one chunk, so when they do not fit in the rest of it, that rest
    // is left unused and a new chunk begins.
    if (chunkUsed_ + length > kChunkBytes) {
        // Offsets are 32 bits wide: at most 4095 chunks of 1 MiB keep each of them in range.
        if (chunks_.size() >= std::numeric_limits<std::uint32_t>::max() / kChunkBytes) {
            throw std::length_error("too many numbers on the " + name_ + " side");
        }
        chunks_.push_back(std::make_unique<char[]>(kChunkBytes));
        chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    // std::copy, not memcpy: an empty view's data() may be null.
    std::copy(a.begin(), a.end(), at);
    std::copy(b.begin(), b.end(), at + a.size());
    std::copy(c.begin(), c.end(), at + a.size() + b.size());
    const std::size_t offset = (chunks_.size() - 1) * kChunkBytes + chunkUsed_;
    chunkUsed_ += length;
    return static_cast<std::uint32_t>(offset);
}

std::string_view CallSide::textAt(std::uint32_t offset, std::size_t length) const {
    // Must come before the lookup: an empty text after one that fills its chunk has an offset in
    // the next chunk, which may not exist.
    if (length == 0) {
        return {};
    }
    // Offset 1048586 is byte 10 of chunk 1. The chunks themselves do not move when more are added,
    // so the view stays good while the side lives.
    return {chunks_[offset / kChunkBytes].get() + offset % kChunkBytes, length};
}

std::string_view CallSide::fileName(const StoredCall& call) const {
    return call.file < files_.size() ? std::string_view(files_[call.file]) : std::string_view();
}

std::string_view CallSide::calling(const StoredCall& call) const {
    return textAt(call.text, call.callingLength);
}

std::string_view CallSide::called(const StoredCall& call) const {
    return textAt(call.text + call.callingLength, call.calledLength);
}

std::string_view CallSide::note(const StoredCall& call) const {
    return textAt(call.text + call.callingLength + call.calledLength, call.noteLength);
}

std::size_t CallSide::memoryBytes() const {
    return calls_.size() * sizeof(StoredCall) + chunks_.size() * kChunkBytes;
}

}  // namespace tallyscope
