/*
 * Filters a selection of rows by testing slices of it in parallel and joining the survivors. Each
 * slice collects its rows in its own list, and the lists are joined by slice number, so the result
 * keeps the order of the selection whichever slice ends first. A row is dropped at its first
 * failing test; with no conditions every row is kept.
 */
#include "query/filter.h"

#include <algorithm>

#include "query/parallel_slices.h"
#include "query/record_cells.h"

namespace tallyscope {
namespace {

constexpr std::uint64_t kSliceRows = 16384;

}  // namespace

RowList filterRows(const RecordIndex& index, const DecodeContext& context,
                   std::span<const Condition> conditions, RowSelection within, Progress* progress,
                   unsigned threads) {
    checkRowNumbers(index);
    std::vector<CellTest> tests;
    for (const Condition& condition : conditions) {
        tests.emplace_back(index.entry(), condition);
    }
    // Tests of one column side by side, so that each column is decoded once per record.
    std::stable_sort(tests.begin(), tests.end(),
                     [](const CellTest& a, const CellTest& b) { return a.column() < b.column(); });
    const std::uint64_t count = within.size();
    // Rounds up so that a partial last slice gets a list too: 16385 rows make 2 slices.
    std::vector<RowList> kept((count + kSliceRows - 1) / kSliceRows);
    runSlices(count, kSliceRows, threads, progress, [&] {
        // Each call of the outer lambda builds a worker with its own cells and scratch list, as
        // both change while a slice is read.
        return [&, cells = RecordCells(index, context), reported = BytesReported(),
                scratch = RowList()](std::uint64_t slice, std::uint64_t begin,
                                     std::uint64_t end) mutable {
            const std::span<const RowNumber> rows = within.slice(begin, end, scratch);
            RowList& out = kept[slice];
            for (std::size_t i = 0; i < rows.size(); ++i) {
                cells.load(rows, i);
                bool all = true;
                // No column has this number, so the first test fetches its cell.
                std::size_t decoded = SIZE_MAX;
                std::string_view cell;
                for (const CellTest& test : tests) {
                    if (test.column() != decoded) {
                        decoded = test.column();
                        cell = cells.cell(decoded);
                    }
                    if (!test.matches(cell)) {
                        all = false;
                        break;
                    }
                }
                if (all) {
                    out.push_back(rows[i]);
                }
            }
            reported.report(cells, progress);
        };
    });
    std::size_t total = 0;
    for (const RowList& part : kept) {
        total += part.size();
    }
    RowList rows;
    rows.reserve(total);
    for (RowList& part : kept) {
        rows.insert(rows.end(), part.begin(), part.end());
        // Swapping with an empty list gives the part's memory back at once, which clear() need not
        // do.
        RowList().swap(part);
    }
    return rows;
}

}  // namespace tallyscope
