/*
 * Turns the grid's selection into tab-separated text, with one line per row and a newline after
 * each. gridSelectionText() reduces the selection to one rectangle and decides whether titles go
 * first; selectionText() then writes that rectangle from the model.
 */
#include "gui/grid_copy.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <climits>

#include "gui/record_table_model.h"

namespace tallyscope::gui {
namespace {

// A tab or line break inside a cell would look like the start of another cell or row, so each
// becomes a space. The cell is taken by value because it is changed in place.
void appendCell(QString cell, QString& out) {
    for (QChar& c : cell) {
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            c = u' ';
        }
    }
    out += cell;
}

}  // namespace

// Both ends of each range are included, so top 2 and bottom 4 give three rows. Titles and cells go
// through the same appendLine, which keeps their columns aligned.
QString selectionText(const RecordTableModel& model, int top, int left, int bottom, int right,
                      bool withTitles) {
    QString text;
    auto appendLine = [&](auto cellAt) {
        for (int c = left; c <= right; ++c) {
            if (c > left) {
                text += u'\t';
            }
            appendCell(cellAt(c), text);
        }
        text += u'\n';
    };
    if (withTitles) {
        appendLine([&](int c) { return model.titleText(c); });
    }
    for (int r = top; r <= bottom; ++r) {
        appendLine([&](int c) { return model.cellText(r, c); });
    }
    return text;
}

}  // namespace tallyscope::gui

namespace tallyscope::gui {

QString gridSelectionText(const QTableView& grid, const RecordTableModel& model, bool withTitles) {
    const QItemSelection selection = grid.selectionModel()->selection();
    if (selection.isEmpty()) {
        return {};
    }
    // Starting from the far ends lets the first range set all four bounds. The result is the
    // smallest rectangle around every range: rows 2 to 3 of column 1 with row 7 of column 4 give
    // rows 2 to 7 of columns 1 to 4.
    int top = INT_MAX;
    int left = INT_MAX;
    int bottom = -1;
    int right = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        left = std::min(left, range.left());
        bottom = std::max(bottom, range.bottom());
        right = std::max(right, range.right());
    }
    // Checked before any cell is read. A selection of exactly kMaxCopyRows rows is still copied; a
    // larger one gives an empty string, just as no selection does.
    if (bottom - top + 1 > kMaxCopyRows) {
        return {};
    }
    // Whole columns, selected by clicking their titles, come with their titles.
    const bool wholeColumns = top == 0 && bottom == model.rowCount() - 1;
    return selectionText(model, top, left, bottom, right, withTitles || wholeColumns);
}

}  // namespace tallyscope::gui
