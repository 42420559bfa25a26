/*
 * Turns a save request into a background job that writes the records to a file. The job takes one
 * of three ways: chosen columns through a chain of row sources, the rows shown through a listed
 * source, or all rows by exportIndex on several threads. The outcome comes back through the shared
 * error string, which stays as it was after a full save or a cancel.
 */
#include "gui/save_job.h"

#include "export/index_row_source.h"
#include "export/listed_row_source.h"
#include "export/masked_rows.h"
#include "export/output.h"
#include "export/parallel_export.h"
#include "export/row_adapters.h"
#include "export/xlsx_export.h"
#include "reader/file_error.h"

namespace tallyscope::gui {
namespace {

// Builds a chain in which each source reads from the one before: records, masking if asked for,
// then the chosen columns. Masking comes before the choice, so it sees the full row. The optionals
// are declared at this level so that what rows points to lives until exportGrid returns.
CutCells writeColumns(const SaveRequest& request, FileOutput& out, WorkProgress& progress) {
    const RecordIndex& index = *request.index;
    std::optional<ListedRowSource<RowNumber>> listed;
    std::optional<IndexRowSource> all;
    RowSource* rows = nullptr;
    if (request.shown) {
        rows = &listed.emplace(index, request.context, *request.shown, &progress);
    } else {
        rows = &all.emplace(index, request.context, &progress);
    }
    std::optional<MaskedRows> masked;
    if (request.masking) {
        rows = &masked.emplace(*rows, *request.masking);
    }
    SelectedColumns columns(*rows, *request.columns);
    return exportGrid(request.options, columns.titles(request.titles), columns, out, request.path,
                      &progress);  // commits `out`
}

}  // namespace

BackgroundJobs::Work saveWork(SaveRequest request,
                              std::shared_ptr<std::optional<std::string>> error) {
    return [request = std::move(request), error](WorkProgress& progress) {
        try {
            const RecordIndex& index = *request.index;
            FileOutput out(request.path, index.identities());
            CutCells cut;
            // The rows shown, in the order shown; all rows on all cores.
            if (request.columns) {
                cut = writeColumns(request, out, progress);
            } else if (request.shown) {
                ListedRowSource<RowNumber> listed(index, request.context, *request.shown,
                                                  &progress);
                std::optional<MaskedRows> masked;
                if (request.masking) {
                    masked.emplace(listed, *request.masking);
                }
                RowSource& rows = masked ? static_cast<RowSource&>(*masked) : listed;
                cut = exportGrid(request.options, request.titles, rows, out, request.path,
                                 &progress);  // commits `out`
            } else {
                IndexExport job;
                job.options = request.options;
                job.documentTitle = request.path;
                job.threads = availableCores();
                job.progress = &progress;
                // A plain pointer is enough, as the lambda holds the request for as long as the
                // export runs.
                job.masking = request.masking.get();
                cut = exportIndex(index, request.context, request.titles, out,
                                  job);  // commits `out`
            }
            if (cut.count > 0) {
                // Saved, but not whole: said as a failure is, so that it is not missed.
                std::vector<std::string> titles = request.titles;
                if (request.columns) {
                    // Titles are put in the order written, so that a column number in cut finds
                    // its title: with columns 4 and 1, number 0 is the title of column 4.
                    titles.clear();
                    for (const std::size_t c : *request.columns) {
                        titles.push_back(request.titles[c]);
                    }
                }
                *error = request.path + ": " + describeCutCells(cut, titles);
            }
        } catch (const Cancelled&) {
            // the old file stays; the temporary one is removed with `out`
        } catch (const std::exception& e) {
            *error = e.what();
        }
    };
}

}  // namespace tallyscope::gui
