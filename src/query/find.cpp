/*
 * Finds the next cell holding a text by searching a view in rounds of slices, with wraparound.
 * findCell splits the view at the start position into two ranges and asks a Finder for each in
 * turn. The Finder walks a range round by round in the direction asked, runs the slices of one
 * round in parallel, and stops after the first round with a match. findRow keeps only the position
 * of what findCell returns.
 */
#include "query/find.h"

#include <algorithm>

#include "query/condition.h"
#include "query/parallel_slices.h"
#include "query/record_cells.h"

namespace tallyscope {
namespace {

constexpr std::uint64_t kSliceRows = 8192;

class Finder {
  public:
    // When any column will do, column 0 merely fills the condition, since matchingColumn then
    // passes cells of every column to the same test. The entry must still have a column, or
    // building the test throws; findCell returns early for an entry without columns.
    Finder(const RecordIndex& index, const DecodeContext& context, const FindRequest& request,
           RowSelection view, Progress* progress, unsigned threads)
        : index_(index),
          context_(context),
          test_(index.entry(), Condition{request.column.value_or(0), Match::Contains, false,
                                         request.ignoreCase, request.text}),
          anyColumn_(!request.column),
          view_(view),
          progress_(progress),
          threads_(workerCount(threads)) {}

    // The first (or, going backward, the last) match among positions [begin, end).
    std::optional<FoundCell> search(std::uint64_t begin, std::uint64_t end, bool backward) {
        // One slice per thread. This needs the resolved thread count: a round of 0 rows would
        // never advance the loop below.
        const std::uint64_t round = kSliceRows * threads_;
        for (std::uint64_t done = 0; done < end - begin; done += round) {
            // Forward rounds go up from `begin`, backward rounds down from `end`.
            const std::uint64_t length = std::min(round, end - begin - done);
            // Going backward over positions 0 to 40000 with 4 threads, a round is 32768 rows: the
            // first covers 7232 to 40000, the second 0 to 7232.
            const std::uint64_t from = backward ? end - done - length : begin + done;
            if (auto found = searchRound(from, from + length, backward)) {
                return found;
            }
        }
        return std::nullopt;
    }

  private:
    std::optional<FoundCell> searchRound(std::uint64_t from, std::uint64_t to, bool backward) {
        const std::uint64_t slices = (to - from + kSliceRows - 1) / kSliceRows;
        // One slot per slice, so workers never write to the same element and the nearest match can
        // be picked by slice order afterwards.
        std::vector<std::optional<FoundCell>> found(slices);
        runSlices(to - from, kSliceRows, threads_, progress_, [&] {
            return [&, cells = RecordCells(index_, context_), reported = BytesReported(),
                    scratch = RowList()](std::uint64_t slice, std::uint64_t begin,
                                         std::uint64_t end) mutable {
                // Slice bounds count from the start of the round, so `from` is added to get
                // positions in the view, here and in the match stored below.
                const std::span<const RowNumber> rows =
                    view_.slice(from + begin, from + end, scratch);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    cells.load(rows, i);
                    if (const auto column = matchingColumn(cells)) {
                        found[slice] = FoundCell{from + begin + i, *column};
                        if (!backward) {
                            break;  // going backward, the last match of the slice counts
                        }
                    }
                }
                reported.report(cells, progress_);
            };
        });
        // Several slices may hold a match. The one nearest the starting side wins: the highest
        // slice going backward, the lowest going forward.
        if (backward) {
            for (auto it = found.rbegin(); it != found.rend(); ++it) {
                if (*it) {
                    return *it;
                }
            }
        } else {
            for (const auto& position : found) {
                if (position) {
                    return position;
                }
            }
        }
        return std::nullopt;
    }

    // Columns are tried in ascending order in both directions, so going backward still gives the
    // first matching column of the row.
    std::optional<std::size_t> matchingColumn(RecordCells& cells) const {
        if (!anyColumn_) {
            if (test_.matches(cells.cell(test_.column()))) {
                return test_.column();
            }
            return std::nullopt;
        }
        const Row& row = cells.row();
        for (std::size_t c = 0; c < index_.entry().columnCount(); ++c) {
            if (test_.matches(row.cell(c))) {
                return c;
            }
        }
        return std::nullopt;
    }

    const RecordIndex& index_;
    DecodeContext context_;
    CellTest test_;
    bool anyColumn_;
    RowSelection view_;
    Progress* progress_;
    unsigned threads_;
};

}  // namespace

std::optional<FoundCell> findCell(const RecordIndex& index, const DecodeContext& context,
                                  const FindRequest& request, RowSelection view,
                                  std::uint64_t start, bool backward, Progress* progress,
                                  unsigned threads) {
    const std::uint64_t count = view.size();
    // An empty text would match every cell, and an empty view would make count - 1 below wrap
    // around.
    if (request.text.empty() || count == 0 || index.entry().columnCount() == 0) {
        return std::nullopt;
    }
    checkRowNumbers(index);
    // A start past the end counts as the last row.
    start = std::min(start, count - 1);
    Finder finder(index, context, request, view, progress, threads);
    // The start row itself is searched first in both directions. With 10 rows and start 3,
    // backward reads 3 down to 0, then 9 down to 4; forward reads 3 to 9, then 0 to 2. The second
    // range may be empty, and then search finds nothing.
    if (backward) {
        if (auto found = finder.search(0, start + 1, true)) {
            return found;
        }
        return finder.search(start + 1, count, true);
    }
    if (auto found = finder.search(start, count, false)) {
        return found;
    }
    return finder.search(0, start, false);
}

std::optional<std::uint64_t> findRow(const RecordIndex& index, const DecodeContext& context,
                                     const FindRequest& request, RowSelection view,
                                     std::uint64_t start, bool backward, Progress* progress,
                                     unsigned threads) {
    if (auto found = findCell(index, context, request, view, start, backward, progress, threads)) {
        return found->position;
    }
    return std::nullopt;
}

}  // namespace tallyscope
