// The record inspector beside the grid: opened on a row (Enter, a double-click, View >
// Inspector), it follows the grid's current cell, and a field chosen in it moves the grid's.
#pragma once

#include <QObject>

class QModelIndex;
class QTableView;

namespace tallyscope::gui {

class RecordInspector;
class RecordTableModel;
class TForm1;

class InspectorLink : public QObject {
    Q_OBJECT

  public:
    InspectorLink(TForm1& window, QTableView& grid, RecordTableModel& model,
                  RecordInspector& inspector, QObject* parent = nullptr);

    // Opens the inspector on a grid row.
    void inspect(int gridRow);
    // Opens it on the current row, or closes it.
    void toggle();
    void close();
    bool shown() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void followCurrent(const QModelIndex& current);

    TForm1& window_;
    QTableView& grid_;
    RecordTableModel& model_;
    RecordInspector& inspector_;
};

}  // namespace tallyscope::gui
