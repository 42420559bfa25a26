// Tools > Reconcile…: the records shown against another side (a partner's table of calls, or
// record files), the summary, and the detail as a grid.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/reconcile_detail.h"
#include "records/decode_context.h"
#include "reader/progress.h"
#include "reconcile/read_side.h"

class QLineEdit;
class QCheckBox;
class QSpinBox;
class QDoubleSpinBox;

namespace tallyscope::gui {

class TForm1;

// What the user asked for: the other side and how to compare.
struct ReconcileRequest {
    QString otherSide;  // a file (a table, or a record file) or a folder of record files
    QString map;        // --right-map
    QString prefixes;   // --strip-prefix
    QString timeFormat;
    bool autoOffset = true;
    int offsetSeconds = 0;
    int timeToleranceSeconds = 5;
    double durationToleranceSeconds = 1;
};

// The form that asks for a ReconcileRequest.
class ReconcileRequestDialog : public QDialog {
    Q_OBJECT

  public:
    ReconcileRequestDialog(const QString& folder, QWidget* parent = nullptr);
    ReconcileRequest request() const;

  private:
    QLineEdit* otherSide_;
    QLineEdit* map_;
    QLineEdit* prefixes_;
    QLineEdit* timeFormat_;
    QCheckBox* autoOffset_;
    QSpinBox* offset_;
    QSpinBox* timeTolerance_;
    QDoubleSpinBox* durationTolerance_;
};

// Both sides as read, and what became of each call.
struct ReconcileRun {
    std::optional<CallSide> left, right;
    Reconciliation result;
    std::vector<std::string> sideLines;
};

// Reads both sides and reconciles them; throws what the reading throws.
std::shared_ptr<ReconcileRun> runReconcile(const std::vector<std::string>& leftPaths, int leftEntry,
                                           const ReconcileRequest& request,
                                           const DecodeContext& context, Progress* progress);

// The detail rows, each made when it is drawn.
class ReconcileDetailModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit ReconcileDetailModel(std::shared_ptr<const ReconcileRun> run,
                                  QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const ReconcileRun> run_;
    ReconcileDetail detail_;
    std::vector<DetailRowRef> rows_;
    mutable Row row_;
    mutable CellText scratch_;
    mutable int rowMade_ = -1;
};

// The summary above the detail grid, with Save Detail….
class ReconcileResultDialog : public QDialog {
    Q_OBJECT

  public:
    ReconcileResultDialog(std::shared_ptr<const ReconcileRun> run, QWidget* parent = nullptr);

  private:
    void saveDetail();
    std::shared_ptr<const ReconcileRun> run_;
};

// Asks for the other side, reconciles the files shown against it off the window thread, and
// shows the result.
void reconcileOpenedFiles(TForm1& window);

}  // namespace tallyscope::gui
