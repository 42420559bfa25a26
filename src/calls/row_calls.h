// The rows of a record index picked and ordered by their calls' values: what decode's
// `--where @duration>60` and `--sort @start` do for one type.
#pragma once

#include <span>

#include "calls/call_query.h"
#include "query/row_selection.h"
#include "records/decode_context.h"

namespace tallyscope {

// The rows of `rows` whose calls meet every condition, in their order.
RowList filterRowsByCalls(const RecordIndex& index, const DecodeContext& context,
                          std::span<const CallCondition> conditions, RowSelection rows,
                          Progress* progress = nullptr);

// The rows of `rows` in the order of their calls' values; stable, empty values last.
RowList sortRowsByCalls(const RecordIndex& index, const DecodeContext& context,
                        std::span<const CallSortKey> keys, RowSelection rows,
                        Progress* progress = nullptr);

}  // namespace tallyscope
