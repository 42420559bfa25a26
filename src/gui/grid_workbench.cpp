#include "gui/grid_workbench.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <algorithm>

#include "gui/find_bar.h"
#include "gui/gbk_text.h"
#include "gui/grid_columns.h"
#include "gui/grid_menus.h"
#include "gui/main_window.h"
#include "gui/record_inspector.h"
#include "gui/record_table_model.h"
#include "gui/sort_header.h"
#include "query/filter.h"
#include "query/find.h"
#include "query/value_counts.h"
#include "reader/file_error.h"
#include "reader/record_anatomy.h"

namespace tallyscope::gui {
namespace {

// Value counts list at most this many values; the summary counts them all.
constexpr std::size_t kTopValues = 1000;
// Pixels either side of a title's edge that size the column rather than click the title.
constexpr int kEdge = 4;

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
    titles->viewport()->installEventFilter(this);
    menus_ = new GridMenus(window, *this, grid, model);
    columns_ = new GridColumns(grid, model, this);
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
    QHeaderView* titles = grid_.horizontalHeader();
    if (watched == titles->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Shift+click on a title adds its column to the sort, away from the edges, which size
        // the columns.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = mouse->position().toPoint().x();
        const int section = titles->logicalIndexAt(x);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ShiftModifier) &&
            section >= 0 && titles->logicalIndexAt(x - kEdge) == section &&
            titles->logicalIndexAt(x + kEdge) == section) {
            addSortKey(static_cast<std::size_t>(section));
            return true;
        }
    }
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
    sort_.clear();
    if (auto* titles = qobject_cast<SortHeader*>(grid_.horizontalHeader())) {
        titles->setSortKeys({});
    }
    inspector_.hide();
    findBar_.setNote({});
}

void GridWorkbench::recordsShown() {
    columns_->recordsShown();
}

void GridWorkbench::leaveEntry() {
    columns_->leaveEntry();
    columns_->save();
}

void GridWorkbench::enterEntry(int entryIndex) {
    columns_->enterEntry(entryIndex);
}

void GridWorkbench::saveColumns() {
    columns_->save();
}

QString GridWorkbench::viewNote() const {
    if (conditions_.empty() || !model_.recordIndex()) {
        return {};
    }
    const std::uint64_t shown = model_.shownRows() ? model_.shownRows()->size() : 0;
    return tr("%1 of %2 records shown").arg(shown).arg(model_.recordCount());
}

std::vector<QString> GridWorkbench::columnTitles() const {
    std::vector<QString> titles;
    for (int c = 0; c < model_.columnCount(); ++c) {
        titles.push_back(model_.titleText(c));
    }
    return titles;
}

QString GridWorkbench::columnTitle(std::size_t column) const {
    return model_.titleText(static_cast<int>(column));
}

void GridWorkbench::sortBy(std::size_t column, bool descending) {
    sortByKeys({SortKey{column, descending}});
}

void GridWorkbench::sortByKeys(std::vector<SortKey> keys) {
    if (keys.empty()) {
        clearSort();
        return;
    }
    QStringList titles;
    for (const SortKey& key : keys) {
        titles << columnTitle(key.column);
    }
    runView(conditions_, std::move(keys),
            tr("Sorting by %1").arg(titles.join(QStringLiteral(", "))));
}

void GridWorkbench::addSortKey(std::size_t column) {
    std::vector<SortKey> keys = sort_;
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [column](const SortKey& key) { return key.column == column; });
    if (it != keys.end()) {
        it->descending = !it->descending;
    } else {
        keys.push_back({column, false});
    }
    sortByKeys(std::move(keys));
}

void GridWorkbench::askSort(std::size_t column) {
    if (!model_.recordIndex() || window_.isBusy()) {
        return;
    }
    if (auto keys = window_.dialogs().chooseSort(&window_, columnTitles(), sort_, column)) {
        sortByKeys(std::move(*keys));
    }
}

void GridWorkbench::clearSort() {
    runView(conditions_, {}, tr("Showing the records in file order"));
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
void GridWorkbench::runView(std::vector<Condition> conditions, std::vector<SortKey> sort,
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
    const std::uint64_t totalBytes =
        index->byteCount() * (conditions.empty() || sort.empty() ? 1 : 2);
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
                if (!sort.empty()) {
                    rows = std::make_shared<RowList>(sortedRows(
                        *index, context, sort, rows ? RowSelection::of(*rows) : all, &progress));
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
            if (auto* titles = qobject_cast<SortHeader*>(grid_.horizontalHeader())) {
                titles->setSortKeys(sort_);
            }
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
        [this, counts, error, title, column] {
            if (*error) {
                window_.dialogs().showError(&window_, QString::fromUtf8((*error)->c_str()));
            } else if (*counts) {
                window_.dialogs().setValueChosen(
                    [this, column](const std::string& value, ValueChoice choice) {
                        filterOnValue(column, value, choice);
                    });
                window_.dialogs().showValueCounts(&window_, title, **counts);
            }
        });
}

// Only: the value replaces the column's values shown or left out. Also: it joins the values
// shown of its column. Not: it joins those left out.
void GridWorkbench::filterOnValue(std::size_t column, const std::string& value,
                                  ValueChoice choice) {
    std::vector<Condition> conditions = conditions_;
    const auto onValues = [column](const Condition& c) {
        return c.column == column && (c.match == Match::Equals || c.match == Match::OneOf);
    };
    if (choice == ValueChoice::Only) {
        std::erase_if(conditions, onValues);
        conditions.push_back(Condition{column, Match::Equals, false, false, value});
        filterBy(std::move(conditions));
        return;
    }
    const bool negated = choice == ValueChoice::Not;
    const auto joined = std::find_if(conditions.begin(), conditions.end(), [&](const Condition& c) {
        return onValues(c) && c.negated == negated;
    });
    if (joined == conditions.end()) {
        conditions.push_back(Condition{column, Match::Equals, negated, false, value});
    } else {
        if (joined->match == Match::Equals) {
            joined->values = {joined->value};
            joined->value.clear();
            joined->match = Match::OneOf;
        }
        if (std::find(joined->values.begin(), joined->values.end(), value) ==
            joined->values.end()) {
            joined->values.push_back(value);
        }
    }
    filterBy(std::move(conditions));
}

void GridWorkbench::hideColumn(std::size_t column) {
    columns_->hideColumn(column);
}

void GridWorkbench::showAllColumns() {
    columns_->showAll();
}

void GridWorkbench::askColumns() {
    if (auto chosen =
            window_.dialogs().chooseColumns(&window_, columnTitles(), columns_->shownFlags())) {
        columns_->setShown(*chosen);
    }
}

std::vector<std::size_t> GridWorkbench::shownColumns() const {
    return columns_->shownColumns();
}

void GridWorkbench::setRowNumbersShown(bool shown) {
    grid_.verticalHeader()->setVisible(shown);
}

bool GridWorkbench::rowNumbersShown() const {
    return grid_.verticalHeader()->isVisible();
}

void GridWorkbench::openFind() {
    findBar_.setTitles(columnTitles());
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
    auto found = std::make_shared<std::optional<FoundCell>>();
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
                *found = findCell(*index, context, request, view, start, backward, &progress);
                *done = true;
            } catch (const std::exception&) {
                // cancelled: nothing is selected
            }
        },
        [this, found, done] {
            if (!*done) {
                findBar_.setNote({});
                return;
            }
            if (!*found) {
                findBar_.setNote(tr("Not found"));
                return;
            }
            findBar_.setNote({});
            // The cell that holds the text, not the column the cursor was in.
            const QModelIndex cell = model_.index(static_cast<int>((*found)->position),
                                                  static_cast<int>((*found)->column));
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

void GridWorkbench::toggleInspector() {
    if (inspector_.isVisible()) {
        inspector_.hide();
        window_.layoutGrid();
        return;
    }
    const QModelIndex current = grid_.currentIndex();
    inspect(current.isValid() ? current.row() : 0);
}

bool GridWorkbench::inspectorShown() const {
    return inspector_.isVisible();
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
