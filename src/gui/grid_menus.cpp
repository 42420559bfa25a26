/*
 * Builds the two right-click menus, one for a column title and one for the cells, afresh at each
 * click. Entries are enabled from the state of the model, the window and the workbench at that
 * moment, and the chosen one calls the workbench or the window, which do the work. Nothing about
 * the menus is kept between clicks.
 */
#include "gui/grid_menus.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"

namespace tallyscope::gui {

GridMenus::GridMenus(TForm1& window, GridWorkbench& workbench, QTableView& grid,
                     RecordTableModel& model)
    : QObject(&workbench), window_(window), workbench_(workbench), grid_(grid), model_(model) {
    // Without the custom policy Qt does not emit customContextMenuRequested, and neither menu
    // would open.
    QHeaderView* titles = grid_.horizontalHeader();
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titles, &QHeaderView::customContextMenuRequested, this, &GridMenus::showTitleMenu);
    grid_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid_, &QTableView::customContextMenuRequested, this, &GridMenus::showGridMenu);
}

void GridMenus::showTitleMenu(const QPoint& at) {
    // This is the logical column, which stays the same when titles are dragged to another place;
    // it is -1 beyond the last title.
    const int section = grid_.horizontalHeader()->logicalIndexAt(at);
    if (section < 0) {
        return;
    }
    const auto column = static_cast<std::size_t>(section);
    // Sorting, filtering and counting need records and a window free to run a job. Hiding and
    // showing columns need neither, so those entries do not depend on this.
    const bool rows = model_.recordIndex() && model_.recordCount() > 0 && !window_.isBusy();
    GridWorkbench* bench = &workbench_;
    QMenu menu(&grid_);
    menu.addAction(tr("Sort ascending"), bench, [bench, column] { bench->sortBy(column, false); })
        ->setEnabled(rows);
    menu.addAction(tr("Sort descending"), bench, [bench, column] { bench->sortBy(column, true); })
        ->setEnabled(rows);
    menu.addAction(tr("Filter…"), bench, [bench, column] { bench->askFilter(column); })
        ->setEnabled(rows);
    menu.addAction(tr("Value counts…"), bench, [bench, column] { bench->countValues(column); })
        ->setEnabled(rows);
    menu.addAction(tr("Hide column"), bench, [bench, column] { bench->hideColumn(column); });
    menu.addSeparator();
    menu.addAction(tr("Add to sort"), bench, [bench, column] { bench->addSortKey(column); })
        ->setEnabled(rows);
    // The entries that undo a sort or a filter appear only while there is one to undo.
    if (!bench->sortKeys().empty()) {
        menu.addAction(tr("File order"), bench, [bench] { bench->clearSort(); })->setEnabled(rows);
    }
    if (!bench->conditions().empty()) {
        menu.addAction(tr("Show all records"), bench, [bench] { bench->filterBy({}); })
            ->setEnabled(rows);
    }
    QAction* all =
        menu.addAction(tr("Show all columns"), bench, [bench] { bench->showAllColumns(); });
    all->setEnabled(grid_.horizontalHeader()->hiddenSectionCount() > 0);
    // The click position is relative to the viewport, so it is mapped from there and not from the
    // header. exec() returns once the menu closes, which is why the menu can be a local object.
    menu.exec(grid_.horizontalHeader()->viewport()->mapToGlobal(at));
}

void GridMenus::showGridMenu(const QPoint& at) {
    const QModelIndex cell = grid_.indexAt(at);
    GridWorkbench* bench = &workbench_;
    QMenu menu(&grid_);
    menu.addAction(tr("&Copy"), QKeySequence::Copy, &window_, &TForm1::copySelection);
    menu.addAction(tr("Copy with titles"), &window_, &TForm1::copySelectionWithTitles)
        ->setEnabled(window_.hasSelection());
    QAction* inspectAction =
        menu.addAction(tr("Inspect record"), bench, [bench, cell] { bench->inspect(cell.row()); });
    inspectAction->setShortcut(Qt::Key_Return);
    // A click below the last row gives an invalid cell whose row is -1; the disabled entry keeps
    // that row from reaching inspect().
    inspectAction->setEnabled(cell.isValid());
    menu.addAction(tr("Find…"), QKeySequence::Find, bench, [bench] { bench->openFind(); });
    menu.addSeparator();
    QAction* numbers = menu.addAction(tr("Show row numbers"), bench,
                                      [bench](bool on) { bench->setRowNumbersShown(on); });
    numbers->setCheckable(true);
    // Presetting the tick does not run the handler: addAction connects it to triggered, which a
    // click emits and setChecked does not.
    numbers->setChecked(bench->rowNumbersShown());
    menu.addAction(tr("Show all columns"), bench, [bench] { bench->showAllColumns(); })
        ->setEnabled(grid_.horizontalHeader()->hiddenSectionCount() > 0);
    menu.addSeparator();
    QMenu* recent = menu.addMenu(tr("Recent files"));
    window_.fillRecentFiles(*recent);
    recent->setEnabled(!window_.isSaving());
    menu.exec(grid_.viewport()->mapToGlobal(at));
}

}  // namespace tallyscope::gui
