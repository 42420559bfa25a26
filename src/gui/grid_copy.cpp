#include "gui/grid_copy.h"

#include "gui/record_table_model.h"

namespace tallyscope::gui {
namespace {

void appendCell(QString cell, QString& out) {
    for (QChar& c : cell) {
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            c = u' ';
        }
    }
    out += cell;
}

}  // namespace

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
