// How often each value of a column occurs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "query/row_selection.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

struct ValueCount {
    std::string value;  // the cell text (GBK)
    std::uint64_t count = 0;
    double share = 0;  // count / rows counted
};

struct ValueCounts {
    std::vector<ValueCount> values;  // most frequent first; equal counts by value
    std::uint64_t rows = 0;          // rows counted
    std::uint64_t distinct = 0;      // values found, also those beyond the top ones
};

// Counts the values of one column over the rows of `within`, keeping the `top` most frequent
// (all when 0). Decodes only that column, on `threads` threads (0: all cores). Throws
// Cancelled when `progress` is cancelled.
ValueCounts countValues(const RecordIndex& index, const DecodeContext& context, std::size_t column,
                        RowSelection within, std::size_t top = 0, Progress* progress = nullptr,
                        unsigned threads = 0);

}  // namespace tallyscope
