// The Calls view's cells: each record shown read as a call through its type's roles, only when
// the grid draws it, and kept for a few screens of rows.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "calls/call_extractor.h"
#include "privacy/call_masker.h"
#include "reader/record_decoder.h"
#include "reader/record_index.h"
#include "reader/row_cache.h"

namespace tallyscope::gui {

class CallCells {
  public:
    // `masking`, a plan over callMaskColumns(), masks the calls' values; nullptr shows them.
    CallCells(std::shared_ptr<const RecordIndex> index, DecodeContext context,
              std::shared_ptr<const Masking> masking);

    // The text of column `column` (of callColumnTitles()) of the index's row `row`; a record
    // that can no longer be read shows empty cells.
    QString cell(std::uint64_t row, std::size_t column);

  private:
    const Row& callRow(std::uint64_t row);

    std::shared_ptr<const RecordIndex> index_;
    DecodeContext context_;
    std::shared_ptr<const Masking> masking_;
    std::optional<CallMasker> masker_;
    CallExtractor extractor_;
    std::unique_ptr<RowStream> stream_;
    std::vector<std::size_t> columns_;
    Call call_;
    RowCache cache_;
};

}  // namespace tallyscope::gui
