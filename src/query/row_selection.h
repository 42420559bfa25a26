// The rows a query reads and yields: row numbers into a record index, 4 bytes each.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reader/record_index.h"

namespace tallyscope {

using RowNumber = std::uint32_t;
using RowList = std::vector<RowNumber>;

// Every row of the index in file order, or the rows of a list in its order.
class RowSelection {
  public:
    // All rows of an index of `count` rows.
    static RowSelection all(std::uint64_t count) { return RowSelection(count, nullptr); }
    static RowSelection of(std::span<const RowNumber> rows) {
        return RowSelection(rows.size(), rows.data());
    }

    std::uint64_t size() const { return size_; }
    RowNumber operator[](std::uint64_t position) const {
        return list_ ? list_[position] : static_cast<RowNumber>(position);
    }
    // Positions [begin, end) as row numbers, in `scratch` when the rows are not listed.
    std::span<const RowNumber> slice(std::uint64_t begin, std::uint64_t end,
                                     RowList& scratch) const;

  private:
    RowSelection(std::uint64_t size, const RowNumber* list) : size_(size), list_(list) {}
    std::uint64_t size_;
    const RowNumber* list_;
};

// Throws std::length_error when the index holds more rows than a RowNumber can number.
void checkRowNumbers(const RecordIndex& index);

}  // namespace tallyscope
