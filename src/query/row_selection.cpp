/*
 * Gives out positions as row numbers, either as a view into the listed rows or as consecutive
 * numbers written to the caller's scratch, and refuses indexes with more rows than a RowNumber can
 * count.
 */
#include "query/row_selection.h"

#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace tallyscope {

std::span<const RowNumber> RowSelection::slice(std::uint64_t begin, std::uint64_t end,
                                               RowList& scratch) const {
    if (list_) {
        // Nothing is copied here, so the list must outlive the span.
        return std::span<const RowNumber>(list_ + begin, end - begin);
    }
    scratch.resize(end - begin);
    // Unlisted positions are their own row numbers: [16384, 16387) gives 16384, 16385, 16386.
    std::iota(scratch.begin(), scratch.end(), static_cast<RowNumber>(begin));
    return scratch;
}

void checkRowNumbers(const RecordIndex& index) {
    constexpr std::uint64_t kMostRows = std::numeric_limits<RowNumber>::max();
    if (index.rowCount() > kMostRows) {
        throw std::length_error("Cannot filter, sort or count more than " +
                                std::to_string(kMostRows) + " records at once");
    }
}

}  // namespace tallyscope
