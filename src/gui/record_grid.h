// GridBill as the window shows it: 18-pixel rows, columns 65 and 64 pixels wide until a file is
// opened, cells not editable, a rectangular selection, movable titles.
#pragma once

class QTableView;
class QWidget;

namespace tallyscope::gui {

class RecordTableModel;

QTableView* makeRecordGrid(RecordTableModel& model, QWidget* parent);

}  // namespace tallyscope::gui
