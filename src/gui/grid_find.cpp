/*
 * Runs the find bar's search as a job of the window and moves the grid to the cell found. A
 * request takes the text and column from the bar and the start row from the grid; the work step
 * fills two shared results, and the closing step turns them into a note or a new current cell.
 * Text that is empty, a grid without rows or a busy window starts no job.
 */
#include "gui/grid_find.h"

#include <QTableView>
#include <memory>
#include <optional>

#include "gui/find_bar.h"
#include "gui/gbk_text.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "query/find.h"

namespace tallyscope::gui {

GridFind::GridFind(TForm1& window, QTableView& grid, RecordTableModel& model, FindBar& bar,
                   QObject* parent)
    : QObject(parent), window_(window), grid_(grid), model_(model), bar_(bar) {
    connect(&bar_, &FindBar::findRequested, this, &GridFind::find);
    connect(&bar_, &FindBar::closed, &grid_, [this] { grid_.setFocus(); });
}

void GridFind::open(const std::vector<QString>& titles) {
    bar_.setTitles(titles);
    bar_.open();
}

void GridFind::reset() {
    bar_.setNote({});
}

void GridFind::find(bool backward) {
    std::shared_ptr<const RecordIndex> index = model_.recordIndex();
    const QString text = bar_.text();
    const int rows = model_.rowCount();
    if (!index || rows == 0 || text.isEmpty() || window_.isBusy()) {
        return;
    }
    const int current = grid_.currentIndex().isValid() ? grid_.currentIndex().row() : -1;
    // The search starts one row past the current one and wraps at the ends. With 10 rows, row 9
    // goes forward to 0 and row 0 goes backward to 9; with no current cell (-1) the start is row
    // 0, or 9 going backward.
    const std::uint64_t start =
        backward ? static_cast<std::uint64_t>(current <= 0 ? rows - 1 : current - 1)
                 : static_cast<std::uint64_t>(current + 1 >= rows ? 0 : current + 1);
    FindRequest request{toGbk(text), bar_.column(), true};
    auto found = std::make_shared<std::optional<FoundCell>>();
    // An empty `found` can mean no match or a search that was stopped; `done` tells the two apart,
    // so that "Not found" shows only after a search that ran to its end.
    auto done = std::make_shared<bool>(false);
    bar_.setNote(tr("Searching…"));
    window_.runWork(
        tr("Finding \"%1\"").arg(text), index->byteCount(),
        [index, shown = model_.shownRows(), context = window_.decodeContext(), request, start,
         backward, rows, found, done](WorkProgress& progress) {
            try {
                // Only the rows the grid can show are searched.
                const RowSelection view =
                    shown
                        ? RowSelection::of(std::span(shown->data(), static_cast<std::size_t>(rows)))
                        : RowSelection::all(static_cast<std::uint64_t>(rows));
                *found = findCell(*index, context, request, view, start, backward, &progress);
                *done = true;
            } catch (const std::exception&) {
                // cancelled: nothing is selected
            }
        },
        [this, found, done] {
            if (!*done) {
                bar_.setNote({});
                return;
            }
            if (!*found) {
                bar_.setNote(tr("Not found"));
                return;
            }
            // The position counts within the rows searched, which are the grid's own, so it serves
            // as a grid row without conversion.
            bar_.setNote({});
            // The cell that holds the text, not the column the cursor was in.
            const QModelIndex cell = model_.index(static_cast<int>((*found)->position),
                                                  static_cast<int>((*found)->column));
            grid_.setCurrentIndex(cell);
            grid_.scrollTo(cell);
        });
}

}  // namespace tallyscope::gui
