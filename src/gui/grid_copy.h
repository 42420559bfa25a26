// The text that Ctrl+C puts on the clipboard.
#pragma once

#include <QString>

class QTableView;

namespace tallyscope::gui {

class RecordTableModel;

// At most this many rows are copied at once; a whole column of a large file is saved instead.
constexpr int kMaxCopyRows = 100'000;

// The cells of rows top..bottom and columns left..right (inclusive): cells joined by tabs, rows
// ended by line ends, the column titles first when `withTitles`. Tabs and line breaks inside a
// cell become blanks, so that the text keeps the grid's shape in a spreadsheet.
QString selectionText(const RecordTableModel& model, int top, int left, int bottom, int right,
                      bool withTitles);

// The text of the grid's selection as one range; empty when nothing is selected or the range
// holds more than kMaxCopyRows rows.
QString gridSelectionText(const QTableView& grid, const RecordTableModel& model, bool withTitles);

}  // namespace tallyscope::gui
