// The grid's tools beyond the window's own commands: sort, filter and value counts, find, the
// record inspector, and which columns show in which order.
#pragma once

#include <QObject>
#include <optional>
#include <vector>

#include "query/condition.h"
#include "query/sort.h"

class QTableView;

namespace tallyscope::gui {

class FindBar;
class GridColumns;
class GridFind;
class GridMenus;
class InspectorLink;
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
    // The records of an open are shown: the columns are sized to them.
    void recordsShown();
    // Keeps the columns of the entry shown for the next run.
    void saveColumns();

    // "N of M records shown" while a filter is on, else empty.
    QString viewNote() const;
    const std::vector<Condition>& conditions() const { return conditions_; }
    // The sort keys in force, the first sorting first; empty for file order.
    const std::vector<SortKey>& sortKeys() const { return sort_; }
    // The first of them.
    std::optional<SortKey> sortKey() const {
        return sort_.empty() ? std::nullopt : std::optional<SortKey>(sort_.front());
    }

    void sortBy(std::size_t column, bool descending);
    void sortByKeys(std::vector<SortKey> keys);
    // Adds the column as the last key; a column already a key turns its direction.
    void addSortKey(std::size_t column);
    void askSort(std::size_t column);
    void clearSort();
    void filterBy(std::vector<Condition> conditions);
    void askFilter(std::size_t column);
    void countValues(std::size_t column);
    void hideColumn(std::size_t column);
    void showAllColumns();
    void askColumns();
    // The columns shown, in the grid's order.
    std::vector<std::size_t> shownColumns() const;
    void setRowNumbersShown(bool shown);
    bool rowNumbersShown() const;

    void openFind();
    void find(bool backward);
    // Opens the inspector on a grid row.
    void inspect(int gridRow);
    // Opens the inspector on the current row, or closes it.
    void toggleInspector();
    bool inspectorShown() const;

  signals:
    // The rows shown changed (a filter or sort ended).
    void viewChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void runView(std::vector<Condition> conditions, std::vector<SortKey> sort,
                 const QString& label);
    std::vector<QString> columnTitles() const;
    QString columnTitle(std::size_t column) const;

    TForm1& window_;
    QTableView& grid_;
    RecordTableModel& model_;
    GridMenus* menus_ = nullptr;
    GridColumns* columns_ = nullptr;
    GridFind* find_ = nullptr;
    InspectorLink* inspector_ = nullptr;
    std::vector<Condition> conditions_;
    std::vector<SortKey> sort_;
};

}  // namespace tallyscope::gui
