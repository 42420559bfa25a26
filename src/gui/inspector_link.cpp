/*
 * Keeps the record inspector and the grid on the same record and field. Double-clicks and Enter
 * open it, a change of the current cell updates it while it is visible, and a field selected in it
 * moves the grid's current cell along the same row. Grid rows are turned into record rows through
 * the model, and each record passes through the model's masking before it is shown.
 */
#include "gui/inspector_link.h"

#include <QKeyEvent>
#include <QTableView>

#include "gui/main_window.h"
#include "gui/number_masking.h"
#include "gui/record_inspector.h"
#include "gui/record_table_model.h"
#include "reader/record_anatomy.h"

namespace tallyscope::gui {

InspectorLink::InspectorLink(TForm1& window, QTableView& grid, RecordTableModel& model,
                             RecordInspector& inspector, QObject* parent)
    : QObject(parent), window_(window), grid_(grid), model_(model), inspector_(inspector) {
    connect(&grid_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { inspect(index.row()); });
    grid_.installEventFilter(this);
    // The selection model belongs to the model set on the grid, so that model must be set before
    // this object is made; setting another later would leave this connection on the old one.
    connect(grid_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { followCurrent(current); });
    connect(&inspector_, &RecordInspector::fieldSelected, this, [this](int column) {
        const QModelIndex current = grid_.currentIndex();
        // The column check ends the round trip: moving the grid selects the field again, and by
        // then both columns are equal.
        if (current.isValid() && current.column() != column) {
            grid_.setCurrentIndex(model_.index(current.row(), column));
        }
    });
}

bool InspectorLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            grid_.currentIndex().isValid()) {
            inspect(grid_.currentIndex().row());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Leaves the layout of the grid to the caller, unlike toggle().
void InspectorLink::close() {
    inspector_.hide();
}

void InspectorLink::inspect(int gridRow) {
    const RecordIndex* index = model_.recordIndex().get();
    if (!index || gridRow < 0 || gridRow >= model_.rowCount()) {
        return;
    }
    inspector_.showRecord(
        maskedRecord(inspectRecord(*index, model_.recordRow(gridRow), window_.decodeContext()),
                     model_.masking().get()));
    // The field comes from the current cell even when another row is inspected.
    const QModelIndex current = grid_.currentIndex();
    if (current.isValid()) {
        inspector_.selectField(current.column());
    }
    if (!inspector_.isVisible()) {
        inspector_.show();
        window_.layoutGrid();
    }
}

void InspectorLink::toggle() {
    if (inspector_.isVisible()) {
        inspector_.hide();
        window_.layoutGrid();
        return;
    }
    const QModelIndex current = grid_.currentIndex();
    // Without a current cell the first row is opened; inspect() ignores it when the grid is empty.
    inspect(current.isValid() ? current.row() : 0);
}

bool InspectorLink::shown() const {
    return inspector_.isVisible();
}

// While the inspector is open, it follows the grid's current cell.
void InspectorLink::followCurrent(const QModelIndex& current) {
    if (!inspector_.isVisible() || !current.isValid()) {
        return;
    }
    const RecordIndex* index = model_.recordIndex().get();
    if (!index) {
        return;
    }
    const std::uint64_t row = model_.recordRow(current.row());
    // Moving sideways within one record only changes the field; the record is decoded again only
    // when the row differs.
    if (!inspector_.hasRecord() || inspector_.recordRow() != row) {
        inspector_.showRecord(maskedRecord(inspectRecord(*index, row, window_.decodeContext()),
                                           model_.masking().get()));
    }
    inspector_.selectField(current.column());
}

}  // namespace tallyscope::gui
