// One side of a reconciliation held compactly: what matching needs of each call in a fixed
// record, its numbers and any problem text in a shared text store.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call.h"
#include "reconcile/number_key.h"

namespace tallyscope {

struct StoredCall {
    LocalSeconds start = 0;
    NumberKey calling, called;  // as the side's prefix rules make them
    double fee = 0;
    std::uint64_t record = 0;     // the record number, or a table's line number
    std::int32_t durationMs = 0;  // milliseconds, so that 2.5 s and 3 s differ
    std::uint32_t file = 0;       // index into the side's file names
    std::uint32_t text = 0;       // calling, called and note, one after another
    std::uint16_t callingLength = 0, calledLength = 0, noteLength = 0;
    std::uint8_t flags = 0;

    static constexpr std::uint8_t kHasStart = 1, kHasDuration = 2, kHasFee = 4;
    bool hasStart() const { return flags & kHasStart; }
    bool hasDuration() const { return flags & kHasDuration; }
    bool hasFee() const { return flags & kHasFee; }
    bool readable() const { return hasStart() && hasDuration(); }
};

class CallSide {
  public:
    // `name` says which side it is in messages ("left", "right").
    CallSide(std::string name, PrefixRules rules);
    CallSide(CallSide&&) noexcept = default;
    CallSide& operator=(CallSide&&) noexcept = default;

    // Keeps what reconciling needs of the call. A call without a start or a duration keeps the
    // problems named in `call.problems`, or `missing` when there are none. Raw numbers longer
    // than kMaxTextLength are shown cut short; their keys use every digit.
    void add(const Call& call);
    // The file index `call.file` refers to; files added in order.
    void addFile(std::string name) { files_.push_back(std::move(name)); }

    std::size_t size() const { return calls_.size(); }
    const StoredCall& operator[](std::size_t i) const { return calls_[i]; }
    const std::string& name() const { return name_; }
    const PrefixRules& rules() const { return rules_; }
    std::string_view fileName(const StoredCall& call) const;
    std::string_view calling(const StoredCall& call) const;
    std::string_view called(const StoredCall& call) const;
    // Why the call has no start or duration; empty for a readable call.
    std::string_view note(const StoredCall& call) const;

    // Bytes held for the calls and their texts.
    std::size_t memoryBytes() const;

    static constexpr std::size_t kMaxTextLength = 1024;

  private:
    std::uint32_t storeText(std::string_view a, std::string_view b, std::string_view c);
    std::string_view textAt(std::uint32_t offset, std::size_t length) const;

    std::string name_;
    PrefixRules rules_;
    std::vector<std::string> files_;
    // Chunks, not one growing vector: two million calls never need a copy of them all at once.
    std::deque<StoredCall> calls_;
    static constexpr std::size_t kChunkBytes = 1 << 20;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = kChunkBytes;
};

}  // namespace tallyscope
