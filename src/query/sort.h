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

// Puts `rows` in the order of the keys, the first key first: decimal columns as numbers (cells
// that hold no number first), the others byte by byte. Stable: rows equal on every key keep
// their order. Decodes only the key columns, on `threads` threads (0: all cores), in 16 bytes
// a row. Throws Cancelled when `progress` is cancelled, leaving `rows` as they were.
void sortRows(const RecordIndex& index, const DecodeContext& context, std::span<const SortKey> keys,
              RowList& rows, Progress* progress = nullptr, unsigned threads = 0);

}  // namespace tallyscope
