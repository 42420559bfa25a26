// The decoded rows last shown, so that a repaint does not decode a row once per cell.
// The viewer's table model is a thin adapter over it.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>

#include "records/row.h"

namespace tallyscope {

// Least recently used rows, at most `capacity` of them; memory does not grow with the file.
class RowCache {
  public:
    explicit RowCache(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // The cached row, now the most recently used; nullptr when it is not cached.
    const Row* find(std::uint64_t rowNumber) {
        auto it = slots_.find(rowNumber);
        if (it == slots_.end()) {
            return nullptr;
        }
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->row;
    }

    // An empty row for the caller to fill, cached under `rowNumber`; evicts the least
    // recently used row when full and reuses its buffers.
    Row& insert(std::uint64_t rowNumber) {
        if (auto it = slots_.find(rowNumber); it != slots_.end()) {
            order_.splice(order_.begin(), order_, it->second);
            it->second->row.clear();
            return it->second->row;
        }
        if (slots_.size() >= capacity_) {
            order_.splice(order_.begin(), order_, std::prev(order_.end()));
            slots_.erase(order_.front().number);
        } else {
            order_.emplace_front();
        }
        order_.front().number = rowNumber;
        order_.front().row.clear();
        slots_.emplace(rowNumber, order_.begin());
        return order_.front().row;
    }

    void clear() {
        slots_.clear();
        order_.clear();
    }
    std::size_t size() const { return slots_.size(); }
    std::size_t capacity() const { return capacity_; }

  private:
    struct Slot {
        std::uint64_t number = 0;
        Row row;
    };
    std::size_t capacity_;
    std::list<Slot> order_;  // most recently used first
    std::unordered_map<std::uint64_t, std::list<Slot>::iterator> slots_;
};

}  // namespace tallyscope
