// The right-click menus of the grid and of its column titles.
#pragma once

#include <QObject>

class QPoint;
class QTableView;

namespace tallyscope::gui {

class GridWorkbench;
class RecordTableModel;
class TForm1;

class GridMenus : public QObject {
    Q_OBJECT

  public:
    GridMenus(TForm1& window, GridWorkbench& workbench, QTableView& grid, RecordTableModel& model);

  private:
    void showTitleMenu(const QPoint& at);
    void showGridMenu(const QPoint& at);

    TForm1& window_;
    GridWorkbench& workbench_;
    QTableView& grid_;
    RecordTableModel& model_;
};

}  // namespace tallyscope::gui
