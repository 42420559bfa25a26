#include "gui/calls_view.h"

#include <QHeaderView>
#include <QTableView>

#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"

namespace tallyscope::gui {
namespace {

// The calls table's column widths are kept for the run apart from every type's.
constexpr int kCallsColumns = -2;

}  // namespace

void toggleCallsView(TForm1& window) {
    RecordTableModel& model = window.gridModel();
    if (!model.recordIndex()) {
        return;
    }
    QTableView& grid = window.grid();
    const int row = grid.currentIndex().isValid() ? grid.currentIndex().row() : -1;
    const bool show = !model.callsShown();
    GridWorkbench& workbench = window.workbench();
    workbench.leaveEntry();
    model.setCallsShown(show);
    workbench.enterEntry(show ? kCallsColumns : model.recordIndex()->entry().index);
    if (show) {
        workbench.recordsShown();  // fits the columns to the rows on screen
    }
    // The rows are the same records in the same order: the current one stays current.
    if (row >= 0 && row < model.rowCount()) {
        const QModelIndex current = model.index(row, grid.horizontalHeader()->logicalIndex(0));
        grid.setCurrentIndex(current);
        grid.scrollTo(current);
    }
    window.updateCommands();
}

}  // namespace tallyscope::gui
