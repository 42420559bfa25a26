// The grid's tools beyond the window's own commands: sort, filter and value counts from the
// column titles' menu, find, the record inspector, and which columns show in which order.
#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "query/condition.h"
#include "query/sort.h"

class QMenu;
class QModelIndex;
class QPoint;
class QTableView;

namespace tallyscope::gui {

class FindBar;
class RecordInspector;
class RecordTableModel;
class TForm1;

class GridWorkbench : public QObject {
    Q_OBJECT

  public:
    GridWorkbench(TForm1& window, QTableView& grid, RecordTableModel& model, FindBar& findBar,
                  RecordInspector& inspector);

    // An open command replaces the rows: the filter, the sort and the inspector end.
    void reset();
    // Around a change of titles: the present entry's column order, widths and hidden columns
    // are kept for it, and those kept for the entry now shown come back.
    void leaveEntry();
    void enterEntry(int entryIndex);

    // "N of M records shown" while a filter is on, else empty.
    QString viewNote() const;
    const std::vector<Condition>& conditions() const { return conditions_; }
    const std::optional<SortKey>& sortKey() const { return sort_; }

    void sortBy(std::size_t column, bool descending);
    void clearSort();
    void filterBy(std::vector<Condition> conditions);
    void askFilter(std::size_t column);
    void countValues(std::size_t column);
    void hideColumn(std::size_t column);
    void showAllColumns();
    void setRowNumbersShown(bool shown);

    void openFind();
    void find(bool backward);
    // Opens the inspector on a grid row.
    void inspect(int gridRow);

    // Fills the grid's context menu with the commands that follow the window's own; `recent`
    // adds the recent files.
    void setRecentFilesMenu(std::function<void(QMenu&)> recent) { recent_ = std::move(recent); }

  signals:
    // The rows shown changed (a filter or sort ended).
    void viewChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void runView(std::vector<Condition> conditions, std::optional<SortKey> sort,
                 const QString& label);
    void showTitleMenu(const QPoint& at);
    void showGridMenu(const QPoint& at);
    void followCurrent(const QModelIndex& current);
    QString columnTitle(std::size_t column) const;

    TForm1& window_;
    QTableView& grid_;
    RecordTableModel& model_;
    FindBar& findBar_;
    RecordInspector& inspector_;
    std::vector<Condition> conditions_;
    std::optional<SortKey> sort_;
    std::map<int, QByteArray> columnStates_;  // by entry index, for the rest of the run
    int entry_ = -1;
    std::function<void(QMenu&)> recent_;
};

}  // namespace tallyscope::gui
