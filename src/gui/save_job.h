// The work of Save: the rows shown, or every record on all cores, written to the chosen file;
// Save Rows Shown also keeps to the columns shown.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "gui/background_jobs.h"
#include "privacy/row_masker.h"
#include "query/row_selection.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope::gui {

struct SaveRequest {
    std::shared_ptr<const RecordIndex> index;  // shared, so it outlives what the window shows
    std::shared_ptr<const RowList> shown;      // nullptr: every record in file order
    std::vector<std::string> titles;
    DecodeContext context;
    ExportOptions options;
    std::string path;  // with the filter's extension
    // Only these columns, in this order (the grid's, hidden ones left out); all when unset.
    std::optional<std::vector<std::size_t>> columns;
    // Masks the rows' cells when set (View > Mask Numbers), before the columns are chosen.
    std::shared_ptr<const Masking> masking;
};

// The job writing the file; a failure's text goes to `error`. A cancelled save leaves the old
// file as it was.
BackgroundJobs::Work saveWork(SaveRequest request,
                              std::shared_ptr<std::optional<std::string>> error);

}  // namespace tallyscope::gui
