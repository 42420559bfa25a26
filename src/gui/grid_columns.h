// Which columns of the grid show, in which order and how wide: sized to their content on open,
// fitted by a double-click on a title's edge, and kept per record type for the run and, with
// the user's own widths and choice of columns, across runs.
#pragma once

#include <QByteArray>
#include <QObject>
#include <map>
#include <set>
#include <vector>

class QTableView;

namespace tallyscope::gui {

class RecordTableModel;

class GridColumns : public QObject {
    Q_OBJECT

  public:
    // A column sized to its content is at most this wide on open.
    static constexpr int kMaxOpenWidth = 320;

    GridColumns(QTableView& grid, RecordTableModel& model, QObject* parent = nullptr);

    // Around a change of titles: the present entry's column order, widths and hidden columns
    // are kept for it, and those kept for the entry now shown come back (from an earlier run
    // when this run has none).
    void leaveEntry();
    void enterEntry(int entryIndex);
    // The records of an open are shown: every column the user has not sized takes the width
    // of its title and of its widest cell on screen.
    void recordsShown();
    // Writes the widths the user chose and the columns hidden, for the entry shown, into the
    // settings.
    void save();

    // The width of the column's title and of its widest cell on screen, at most `cap`.
    int contentWidth(int column, int cap) const;
    void fitToContent(int column, int cap);

    void hideColumn(std::size_t column);
    void showAll();
    // One flag per column.
    std::vector<bool> shownFlags() const;
    void setShown(const std::vector<bool>& shown);
    // The columns shown, in the grid's order.
    std::vector<std::size_t> shownColumns() const;

  private:
    struct Kept {
        QByteArray state;     // of the header: order, widths, hidden columns
        std::set<int> sized;  // columns whose width the user chose
    };
    void restore(const Kept& kept);
    void resetOrder();
    void fitUnsized();

    QTableView& grid_;
    RecordTableModel& model_;
    std::map<int, Kept> kept_;  // by entry index, for the rest of the run
    std::set<int> sized_;       // of the entry shown
    int entry_ = -1;
    bool sizing_ = false;  // widths set here, not by the user
};

}  // namespace tallyscope::gui
