#include "gui/save_job.h"

#include "export/index_row_source.h"
#include "export/listed_row_source.h"
#include "export/output.h"
#include "export/parallel_export.h"
#include "export/row_adapters.h"
#include "reader/file_error.h"

namespace tallyscope::gui {
namespace {

void writeColumns(const SaveRequest& request, FileOutput& out, WorkProgress& progress) {
    const RecordIndex& index = *request.index;
    std::optional<ListedRowSource<RowNumber>> listed;
    std::optional<IndexRowSource> all;
    RowSource* rows = nullptr;
    if (request.shown) {
        rows = &listed.emplace(index, request.context, *request.shown, &progress);
    } else {
        rows = &all.emplace(index, request.context, &progress);
    }
    SelectedColumns columns(*rows, *request.columns);
    exportGrid(request.options, columns.titles(request.titles), columns, out, request.path,
               &progress);  // commits `out`
}

}  // namespace

BackgroundJobs::Work saveWork(SaveRequest request,
                              std::shared_ptr<std::optional<std::string>> error) {
    return [request = std::move(request), error](WorkProgress& progress) {
        try {
            const RecordIndex& index = *request.index;
            FileOutput out(request.path, index.identities());
            // The rows shown, in the order shown; all rows on all cores.
            if (request.columns) {
                writeColumns(request, out, progress);
            } else if (request.shown) {
                ListedRowSource<RowNumber> rows(index, request.context, *request.shown, &progress);
                exportGrid(request.options, request.titles, rows, out, request.path,
                           &progress);  // commits `out`
            } else {
                IndexExport job;
                job.options = request.options;
                job.documentTitle = request.path;
                job.threads = availableCores();
                job.progress = &progress;
                exportIndex(index, request.context, request.titles, out, job);  // commits `out`
            }
        } catch (const Cancelled&) {
            // the old file stays; the temporary one is removed with `out`
        } catch (const std::exception& e) {
            *error = e.what();
        }
    };
}

}  // namespace tallyscope::gui
