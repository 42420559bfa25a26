// The value counts of one column: value, count and share, most frequent first. A double-click
// or Enter on a value shows only the records holding it; with Shift it is added to the values
// shown, with Ctrl the records holding it are left out. The list can be copied and saved as
// CSV.
#pragma once

#include <QDialog>
#include <string>

#include "gui/viewer_dialogs.h"
#include "query/value_counts.h"

class QTableWidget;

namespace tallyscope::gui {

class ValueCountsDialog : public QDialog {
    Q_OBJECT

  public:
    ValueCountsDialog(const QString& column, const ValueCounts& counts, QWidget* parent = nullptr);

    // "value,count,share" lines under a title line; values as the cells hold them (GBK).
    std::string csvText() const;
    // Writes csvText() to the file, replacing it whole or not at all; the error when it fails.
    std::optional<QString> saveCsv(const QString& path) const;

  signals:
    void valueChosen(const std::string& value, ValueChoice choice);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void choose(int row, Qt::KeyboardModifiers modifiers);
    void askSaveCsv();

    ValueCounts counts_;
    QString column_;
    QTableWidget* table_ = nullptr;
};

// The dialog's lines, for the dialog and its tests: value, count, share in percent.
QString valueCountsSummary(const QString& column, const ValueCounts& counts);
QString shareText(double share);

}  // namespace tallyscope::gui
