// The value counts of one column: value, count and share, most frequent first.
#pragma once

#include <QDialog>

#include "query/value_counts.h"

namespace tallyscope::gui {

class ValueCountsDialog : public QDialog {
    Q_OBJECT

  public:
    ValueCountsDialog(const QString& column, const ValueCounts& counts, QWidget* parent = nullptr);
};

// The dialog's lines, for the dialog and its tests: value, count, share in percent.
QString valueCountsSummary(const QString& column, const ValueCounts& counts);
QString shareText(double share);

}  // namespace tallyscope::gui
