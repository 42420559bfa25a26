// Find (Ctrl+F, F3, Shift+F3): the next cell of the rows shown that holds the find bar's text,
// searched off the window thread.
#pragma once

#include <QObject>
#include <vector>

class QTableView;

namespace tallyscope::gui {

class FindBar;
class RecordTableModel;
class TForm1;

class GridFind : public QObject {
    Q_OBJECT

  public:
    GridFind(TForm1& window, QTableView& grid, RecordTableModel& model, FindBar& bar,
             QObject* parent = nullptr);

    // Shows the bar, its column list holding these titles.
    void open(const std::vector<QString>& titles);
    // From the cell after the current one (before it, going backward), around the end.
    void find(bool backward);
    // An open command replaces the rows: the bar's note ends.
    void reset();

  private:
    TForm1& window_;
    QTableView& grid_;
    RecordTableModel& model_;
    FindBar& bar_;
};

}  // namespace tallyscope::gui
