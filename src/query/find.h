// Finding the next row whose cells hold a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "query/row_selection.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

struct FindRequest {
    std::string text;                   // in the cells' encoding (GBK)
    std::optional<std::size_t> column;  // every column when unset
    bool ignoreCase = true;             // ASCII letters only
};

// A match: the row's position in the view, and the first of its columns that holds the text.
struct FoundCell {
    std::uint64_t position = 0;
    std::size_t column = 0;
};

// The first cell, in the row at position `start` of `view` or after it in the direction asked
// and around past the end, that holds the text; nullopt when none does or the text is empty.
// Rows are searched as findRow() searches them.
std::optional<FoundCell> findCell(const RecordIndex& index, const DecodeContext& context,
                                  const FindRequest& request, RowSelection view,
                                  std::uint64_t start, bool backward, Progress* progress = nullptr,
                                  unsigned threads = 0);

// The position in `view` of the first row, from position `start` on in the direction asked
// and around past the end, one of whose cells holds the text; nullopt when none does or the
// text is empty. Reads rows in blocks on `threads` threads (0: all cores) and stops at the
// block that holds a match. Throws Cancelled when `progress` is cancelled.
std::optional<std::uint64_t> findRow(const RecordIndex& index, const DecodeContext& context,
                                     const FindRequest& request, RowSelection view,
                                     std::uint64_t start, bool backward,
                                     Progress* progress = nullptr, unsigned threads = 0);

}  // namespace tallyscope
