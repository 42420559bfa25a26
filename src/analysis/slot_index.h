// Where each slot's entry of a node map lives, in an array by slot number: finding a bucket or
// an hour of a group is one load instead of a hash and a walk along a chain. Entries of a node
// map never move, so the pointers stay valid while the map grows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tallyscope {

template <typename Map>
class SlotIndex {
  public:
    using Value = typename Map::mapped_type;

    SlotIndex() = default;
    // A copy or an assignment starts empty: the pointers belong to the other map.
    SlotIndex(const SlotIndex&) {}
    SlotIndex& operator=(const SlotIndex&) {
        clear();
        return *this;
    }
    SlotIndex(SlotIndex&& other) noexcept
        : first_(other.first_), entries_(std::move(other.entries_)) {
        other.clear();
    }
    SlotIndex& operator=(SlotIndex&& other) noexcept {
        first_ = other.first_;
        entries_ = std::move(other.entries_);
        other.clear();
        return *this;
    }

    // The entry of `slot` in `map`, made when missing. `map` is the one map this index
    // serves, moved along with it.
    Value& at(Map& map, std::int64_t slot) {
        const std::uint64_t offset = distance(first_, slot);
        if (slot >= first_ && offset < entries_.size() && entries_[offset] != nullptr) {
            return *entries_[offset];
        }
        Value& value = map[slot];
        remember(slot, &value);
        return value;
    }

    void clear() {
        entries_.clear();
        first_ = 0;
    }

  private:
    // Slots that far apart (a stray date) are left to the map alone.
    static constexpr std::uint64_t kMostSlots = std::uint64_t{1} << 16;

    // b - a for b >= a, without overflow.
    static std::uint64_t distance(std::int64_t a, std::int64_t b) {
        return static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    }

    void remember(std::int64_t slot, Value* value) {
        if (entries_.empty()) {
            first_ = slot;
            entries_.assign(1, nullptr);
        } else if (slot < first_) {
            const std::uint64_t missing = distance(slot, first_);
            const std::uint64_t spare = std::max<std::uint64_t>(entries_.size() / 2, 1);
            if (missing + spare + entries_.size() > kMostSlots) {
                return;
            }
            // Room for a few more before this one too, so that growing toward the past is
            // not one copy per slot.
            const std::uint64_t added =
                distance(std::numeric_limits<std::int64_t>::min(), slot) >= spare ? missing + spare
                                                                                  : missing;
            entries_.insert(entries_.begin(), static_cast<std::size_t>(added), nullptr);
            first_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(first_) - added);
        } else if (distance(first_, slot) >= entries_.size()) {
            const std::uint64_t size = distance(first_, slot) + 1;
            if (size > kMostSlots) {
                return;
            }
            entries_.resize(static_cast<std::size_t>(size), nullptr);
        }
        entries_[static_cast<std::size_t>(distance(first_, slot))] = value;
    }

    std::int64_t first_ = 0;
    std::vector<Value*> entries_;
};

}  // namespace tallyscope
