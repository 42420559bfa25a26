// Sorting rows by the text of one or more columns.
#pragma once

#include <cstddef>
#include <span>

#include "query/row_selection.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

struct SortKey {
    std::size_t column = 0;
    bool descending = false;
};

// The rows of `rows` in the order of the keys, the first key first: decimal columns as numbers
// (cells that hold no number first), the others byte by byte. Stable: rows equal on every key
// keep their order in `rows`. Decodes only the key columns, on `threads` threads (0: all
// cores), in 16 bytes a row besides a given row list, 8 more a row for a key of one text or
// two numbers (16 for longer keys), and 12 bytes for each run of rows still tied after a
// pass (at most one run per two rows). Throws Cancelled when `progress` is
// cancelled, std::invalid_argument for a column the entry lacks.
RowList sortedRows(const RecordIndex& index, const DecodeContext& context,
                   std::span<const SortKey> keys, RowSelection rows, Progress* progress = nullptr,
                   unsigned threads = 0);

}  // namespace tallyscope
