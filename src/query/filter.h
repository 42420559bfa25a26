// Filtering rows by conditions on their cells.
#pragma once

#include <span>

#include "query/condition.h"
#include "query/row_selection.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

// The rows of `within` whose cells meet every condition, in the order of `within`. Decodes only
// the columns the conditions name, on `threads` threads (0: all cores). Throws Cancelled when
// `progress` is cancelled, std::invalid_argument for a condition that cannot be tested.
RowList filterRows(const RecordIndex& index, const DecodeContext& context,
                   std::span<const Condition> conditions, RowSelection within,
                   Progress* progress = nullptr, unsigned threads = 0);

}  // namespace tallyscope
