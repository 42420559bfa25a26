#include "gui/grid_workbench.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include "gui/find_bar.h"
#include "gui/gbk_text.h"
#include "gui/main_window.h"
#include "gui/record_inspector.h"
#include "gui/record_table_model.h"
#include "query/filter.h"
#include "query/find.h"
#include "query/value_counts.h"
#include "reader/file_error.h"
#include "reader/record_anatomy.h"

namespace tallyscope::gui {
namespace {

// Value counts list at most this many values; the summary counts them all.
constexpr std::size_t kTopValues = 1000;

}  // namespace

GridWorkbench::GridWorkbench(TForm1& window, QTableView& grid, RecordTableModel& model,
                             FindBar& findBar, RecordInspector& inspector)
    : QObject(&window),
      window_(window),
      grid_(grid),
      model_(model),
      findBar_(findBar),
      inspector_(inspector) {
    QHeaderView* titles = grid_.horizontalHeader();
    titles->setSectionsMovable(true);  // drag a title to reorder the columns
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titles, &QHeaderView::customContextMenuRequested, this, &GridWorkbench::showTitleMenu);
    grid_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid_, &QTableView::customContextMenuRequested, this, &GridWorkbench::showGridMenu);
    connect(&grid_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { inspect(index.row()); });
    grid_.installEventFilter(this);
    connect(grid_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { followCurrent(current); });
    connect(&findBar_, &FindBar::findRequested, this, &GridWorkbench::find);
    connect(&inspector_, &RecordInspector::fieldSelected, this, [this](int column) {
        const QModelIndex current = grid_.currentIndex();
        if (current.isValid() && current.column() != column) {
            grid_.setCurrentIndex(model_.index(current.row(), column));
        }
    });
    connect(&findBar_, &FindBar::closed, &grid_, [this] { grid_.setFocus(); });
}

bool GridWorkbench::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            grid_.currentIndex().isValid()) {
            inspect(grid_.currentIndex().row());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void GridWorkbench::reset() {
    conditions_.clear();
    sort_.reset();
    inspector_.hide();
    findBar_.setNote({});
}

void GridWorkbench::leaveEntry() {
    if (entry_ >= 0) {
        columnStates_[entry_] = grid_.horizontalHeader()->saveState();
    }
}

void GridWorkbench::enterEntry(int entryIndex) {
    QHeaderView* titles = grid_.horizontalHeader();
    entry_ = entryIndex;
    if (auto it = columnStates_.find(entryIndex); it != columnStates_.end()) {
        titles->restoreState(it->second);
    } else {
        for (int visual = 0; visual < titles->count(); ++visual) {
            const int logical = titles->logicalIndex(visual);
            if (logical != visual) {
                titles->moveSection(titles->visualIndex(visual), visual);
            }
        }
        for (int c = 0; c < titles->count(); ++c) {
            titles->setSectionHidden(c, false);
        }
    }
}

QString GridWorkbench::viewNote() const {
    if (conditions_.empty() || !model_.recordIndex()) {
        return {};
    }
    const std::uint64_t shown = model_.shownRows() ? model_.shownRows()->size() : 0;
    return tr("%1 of %2 records shown").arg(shown).arg(model_.recordCount());
}

QString GridWorkbench::columnTitle(std::size_t column) const {
    return model_.titleText(static_cast<int>(column));
}

void GridWorkbench::sortBy(std::size_t column, bool descending) {
    runView(conditions_, SortKey{column, descending}, tr("Sorting by %1").arg(columnTitle(column)));
}

void GridWorkbench::clearSort() {
    runView(conditions_, std::nullopt, tr("Showing the records in file order"));
}

void GridWorkbench::filterBy(std::vector<Condition> conditions) {
    runView(std::move(conditions), sort_, tr("Filtering the records"));
}

void GridWorkbench::askFilter(std::size_t column) {
    const RecordIndex* index = model_.recordIndex().get();
    if (!index || window_.isBusy()) {
        return;
    }
    if (auto conditions =
            window_.dialogs().chooseFilter(&window_, index->entry(), column, conditions_)) {
        filterBy(std::move(*conditions));
    }
}

// The filter runs over every record and the sort over what it keeps, both as one job, so
// that the rows shown always follow from the conditions and the key in force.
void GridWorkbench::runView(std::vector<Condition> conditions, std::optional<SortKey> sort,
                            const QString& label) {
    std::shared_ptr<const RecordIndex> index = model_.recordIndex();
    if (!index || window_.isBusy()) {
        return;
    }
    struct Outcome {
        std::shared_ptr<const RowList> rows;
        std::optional<std::string> error;
        bool cancelled = false;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::uint64_t totalBytes = index->byteCount() * (conditions.empty() || !sort ? 1 : 2);
    window_.runWork(
        label, totalBytes,
        [index, context = window_.decodeContext(), conditions, sort,
         outcome](WorkProgress& progress) {
            try {
                const RowSelection all = RowSelection::all(index->rowCount());
                std::shared_ptr<RowList> rows;
                if (!conditions.empty()) {
                    rows = std::make_shared<RowList>(
                        filterRows(*index, context, conditions, all, &progress));
                }
                if (sort) {
                    rows = std::make_shared<RowList>(
                        sortedRows(*index, context, std::span(&*sort, 1),
                                   rows ? RowSelection::of(*rows) : all, &progress));
                }
                outcome->rows = std::move(rows);
            } catch (const Cancelled&) {
                outcome->cancelled = true;
            } catch (const std::exception& error) {  // a condition that cannot be tested, memory
                outcome->error = error.what();
            }
        },
        [this, outcome, conditions, sort] {
            if (outcome->error) {
                window_.dialogs().showError(&window_, QString::fromUtf8(outcome->error->c_str()));
                return;
            }
            if (outcome->cancelled) {
                return;  // the rows shown stay as they were
            }
            conditions_ = conditions;
            sort_ = sort;
            inspector_.hide();  // its row may be gone
            window_.layoutGrid();
            model_.setShownRows(outcome->rows);
            window_.refreshStatus();
            emit viewChanged();
        });
}

void GridWorkbench::countValues(std::size_t column) {
    std::shared_ptr<const RecordIndex> index = model_.recordIndex();
    if (!index || window_.isBusy()) {
        return;
    }
    auto counts = std::make_shared<std::optional<ValueCounts>>();
    auto error = std::make_shared<std::optional<std::string>>();
    const QString title = columnTitle(column);
    window_.runWork(
        tr("Counting the values of %1").arg(title), index->byteCount(),
        [index, shown = model_.shownRows(), context = window_.decodeContext(), column, counts,
         error](WorkProgress& progress) {
            try {
                const RowSelection rows =
                    shown ? RowSelection::of(*shown) : RowSelection::all(index->rowCount());
                *counts =
                    tallyscope::countValues(*index, context, column, rows, kTopValues, &progress);
            } catch (const Cancelled&) {
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [this, counts, error, title] {
            if (*error) {
                window_.dialogs().showError(&window_, QString::fromUtf8((*error)->c_str()));
            } else if (*counts) {
                window_.dialogs().showValueCounts(&window_, title, **counts);
            }
        });
}

void GridWorkbench::hideColumn(std::size_t column) {
    QHeaderView* titles = grid_.horizontalHeader();
    if (titles->count() - titles->hiddenSectionCount() > 1) {
        titles->setSectionHidden(static_cast<int>(column), true);  // one column always shows
    }
}

void GridWorkbench::showAllColumns() {
    QHeaderView* titles = grid_.horizontalHeader();
    for (int c = 0; c < titles->count(); ++c) {
        titles->setSectionHidden(c, false);
    }
}

void GridWorkbench::setRowNumbersShown(bool shown) {
    grid_.verticalHeader()->setVisible(shown);
}

void GridWorkbench::showTitleMenu(const QPoint& at) {
    const int section = grid_.horizontalHeader()->logicalIndexAt(at);
    if (section < 0) {
        return;
    }
    const auto column = static_cast<std::size_t>(section);
    const bool rows = model_.recordIndex() && model_.recordCount() > 0 && !window_.isBusy();
    QMenu menu(&grid_);
    menu.addAction(tr("Sort ascending"), this, [this, column] { sortBy(column, false); })
        ->setEnabled(rows);
    menu.addAction(tr("Sort descending"), this, [this, column] { sortBy(column, true); })
        ->setEnabled(rows);
    menu.addAction(tr("Filter…"), this, [this, column] { askFilter(column); })->setEnabled(rows);
    menu.addAction(tr("Value counts…"), this, [this, column] { countValues(column); })
        ->setEnabled(rows);
    menu.addAction(tr("Hide column"), this, [this, column] { hideColumn(column); });
    menu.addSeparator();
    if (sort_) {
        menu.addAction(tr("File order"), this, [this] { clearSort(); })->setEnabled(rows);
    }
    if (!conditions_.empty()) {
        menu.addAction(tr("Show all records"), this, [this] { filterBy({}); })->setEnabled(rows);
    }
    QAction* all = menu.addAction(tr("Show all columns"), this, [this] { showAllColumns(); });
    all->setEnabled(grid_.horizontalHeader()->hiddenSectionCount() > 0);
    menu.exec(grid_.horizontalHeader()->viewport()->mapToGlobal(at));
}

void GridWorkbench::showGridMenu(const QPoint& at) {
    const QModelIndex cell = grid_.indexAt(at);
    QMenu menu(&grid_);
    menu.addAction(tr("&Copy"), QKeySequence::Copy, &window_, &TForm1::copySelection);
    QAction* inspectAction =
        menu.addAction(tr("Inspect record"), this, [this, cell] { inspect(cell.row()); });
    inspectAction->setShortcut(Qt::Key_Return);
    inspectAction->setEnabled(cell.isValid());
    menu.addAction(tr("Find…"), QKeySequence::Find, this, [this] { openFind(); });
    menu.addSeparator();
    QAction* numbers =
        menu.addAction(tr("Show row numbers"), this, [this](bool on) { setRowNumbersShown(on); });
    numbers->setCheckable(true);
    numbers->setChecked(grid_.verticalHeader()->isVisible());
    menu.addAction(tr("Show all columns"), this, [this] { showAllColumns(); })
        ->setEnabled(grid_.horizontalHeader()->hiddenSectionCount() > 0);
    if (recent_) {
        menu.addSeparator();
        recent_(menu);
    }
    menu.exec(grid_.viewport()->mapToGlobal(at));
}

void GridWorkbench::openFind() {
    std::vector<QString> titles;
    for (int c = 0; c < model_.columnCount(); ++c) {
        titles.push_back(model_.titleText(c));
    }
    findBar_.setTitles(titles);
    findBar_.open();
}

void GridWorkbench::find(bool backward) {
    std::shared_ptr<const RecordIndex> index = model_.recordIndex();
    const QString text = findBar_.text();
    const int rows = model_.rowCount();
    if (!index || rows == 0 || text.isEmpty() || window_.isBusy()) {
        return;
    }
    const int current = grid_.currentIndex().isValid() ? grid_.currentIndex().row() : -1;
    const std::uint64_t start =
        backward ? static_cast<std::uint64_t>(current <= 0 ? rows - 1 : current - 1)
                 : static_cast<std::uint64_t>(current + 1 >= rows ? 0 : current + 1);
    FindRequest request{toGbk(text), findBar_.column(), true};
    auto found = std::make_shared<std::optional<std::uint64_t>>();
    auto done = std::make_shared<bool>(false);
    findBar_.setNote(tr("Searching…"));
    window_.runWork(
        tr("Finding \"%1\"").arg(text), index->byteCount(),
        [index, shown = model_.shownRows(), context = window_.decodeContext(), request, start,
         backward, rows, found, done](WorkProgress& progress) {
            try {
                // Only the rows the grid can show are searched.
                const RowSelection view =
                    shown
                        ? RowSelection::of(std::span(shown->data(), static_cast<std::size_t>(rows)))
                        : RowSelection::all(static_cast<std::uint64_t>(rows));
                *found = findRow(*index, context, request, view, start, backward, &progress);
                *done = true;
            } catch (const std::exception&) {
                // cancelled: nothing is selected
            }
        },
        [this, found, done, column = request.column] {
            if (!*done) {
                findBar_.setNote({});
                return;
            }
            if (!*found) {
                findBar_.setNote(tr("Not found"));
                return;
            }
            findBar_.setNote({});
            const int row = static_cast<int>(**found);
            const int at =
                column ? static_cast<int>(*column) : std::max(0, grid_.currentIndex().column());
            const QModelIndex cell = model_.index(row, at);
            grid_.setCurrentIndex(cell);
            grid_.scrollTo(cell);
        });
}

void GridWorkbench::inspect(int gridRow) {
    const RecordIndex* index = model_.recordIndex().get();
    if (!index || gridRow < 0 || gridRow >= model_.rowCount()) {
        return;
    }
    inspector_.showRecord(
        inspectRecord(*index, model_.recordRow(gridRow), window_.decodeContext()));
    const QModelIndex current = grid_.currentIndex();
    if (current.isValid()) {
        inspector_.selectField(current.column());
    }
    if (!inspector_.isVisible()) {
        inspector_.show();
        window_.layoutGrid();
    }
}

// While the inspector is open, it follows the grid's current cell.
void GridWorkbench::followCurrent(const QModelIndex& current) {
    if (!inspector_.isVisible() || !current.isValid()) {
        return;
    }
    const RecordIndex* index = model_.recordIndex().get();
    if (!index) {
        return;
    }
    const std::uint64_t row = model_.recordRow(current.row());
    if (!inspector_.hasRecord() || inspector_.recordRow() != row) {
        inspector_.showRecord(inspectRecord(*index, row, window_.decodeContext()));
    }
    inspector_.selectField(current.column());
}

}  // namespace tallyscope::gui
