/*
 * Makes the table view for the records: read-only, with low fixed rows, columns the user can
 * resize, and a header of its own in place of the standard one. The parent given owns the view.
 */
#include "gui/record_grid.h"

#include <QHeaderView>
#include <QTableView>

#include "gui/record_table_model.h"
#include "gui/sort_header.h"

namespace tallyscope::gui {
namespace {

constexpr int kRowHeight = 18;
constexpr int kColumnWidth = 64;
constexpr int kFirstColumnWidth = 65;

}  // namespace

QTableView* makeRecordGrid(RecordTableModel& model, QWidget* parent) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("GridBill"));
    // Installed before the header settings below, which would otherwise go to the header it
    // replaces.
    grid->setHorizontalHeader(new SortHeader(grid));
    // The view only refers to the model, which must outlive it.
    grid->setModel(&model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);  // a cut cell ends in "…"; its tooltip is whole
    grid->setShowGrid(true);
    QHeaderView* rows = grid->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered as well, since a style's own minimum may be taller than this row.
    rows->setMinimumSectionSize(kRowHeight);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QHeaderView* columns = grid->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setMinimumSectionSize(8);
    columns->setDefaultSectionSize(kColumnWidth);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setFixedHeight(kRowHeight + 2);
    // Has an effect only if the model already has a column.
    columns->resizeSection(0, kFirstColumnWidth);
    columns->setTextElideMode(Qt::ElideRight);
    return grid;
}

}  // namespace tallyscope::gui
