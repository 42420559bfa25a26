/*
 * Holds the filter conditions and sort keys in force and turns each request to change them into
 * one background job that recomputes the rows shown. Menus, header clicks and dialogs end in
 * runView(), which replaces the conditions, the keys and the model's rows together once the job
 * succeeds. Value counts run as a similar job over the rows shown, and a value chosen there comes
 * back as a new filter. Columns, find and the inspector are handed to helper objects that share
 * the same window, grid and model.
 */
#include "gui/grid_workbench.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <algorithm>

#include "gui/find_bar.h"
#include "gui/gbk_text.h"
#include "gui/grid_columns.h"
#include "gui/grid_find.h"
#include "gui/grid_menus.h"
#include "gui/inspector_link.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/sort_header.h"
#include "query/filter.h"
#include "query/value_counts.h"
#include "query/value_filter.h"
#include "reader/file_error.h"

namespace tallyscope::gui {
namespace {

// Value counts list at most this many values; the summary counts them all.
constexpr std::size_t kTopValues = 1000;
// Pixels either side of a title's edge that size the column rather than click the title.
constexpr int kEdge = 4;

}  // namespace

GridWorkbench::GridWorkbench(TForm1& window, QTableView& grid, RecordTableModel& model,
                             FindBar& findBar, RecordInspector& inspector)
    : QObject(&window), window_(window), grid_(grid), model_(model) {
    QHeaderView* titles = grid_.horizontalHeader();
    titles->setSectionsMovable(true);  // drag a title to reorder the columns
    // Mouse presses reach the header's viewport, not the header itself, so the filter has to sit
    // there.
    titles->viewport()->installEventFilter(this);
    // The helpers are QObject children of the workbench, which deletes them with itself; no
    // destructor has to.
    menus_ = new GridMenus(window, *this, grid, model);
    columns_ = new GridColumns(grid, model, this);
    find_ = new GridFind(window, grid, model, findBar, this);
    inspector_ = new InspectorLink(window, grid, model, inspector, this);
}

bool GridWorkbench::eventFilter(QObject* watched, QEvent* event) {
    // The grid sends events (child removed, destroyed) while it is being destroyed, when it may
    // no longer be asked for its header: only a press is looked at.
    if (event->type() != QEvent::MouseButtonPress) {
        return QObject::eventFilter(watched, event);
    }
    QHeaderView* titles = grid_.horizontalHeader();
    if (watched == titles->viewport()) {
        // Shift+click on a title adds its column to the sort, away from the edges, which size
        // the columns.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = mouse->position().toPoint().x();
        // All three probes must hit the same title. For a title covering x 100 to 199 and an edge
        // of 4, presses from 104 to 195 add the column, while one at 102 is left to the header,
        // which may resize.
        const int section = titles->logicalIndexAt(x);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ShiftModifier) &&
            section >= 0 && titles->logicalIndexAt(x - kEdge) == section &&
            titles->logicalIndexAt(x + kEdge) == section) {
            addSortKey(static_cast<std::size_t>(section));
            // Taking the press here keeps the header from also starting its own click or drag.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Clears the state directly rather than through runView(): the rows are being replaced anyway, and
// a job would work on the old ones.
void GridWorkbench::reset() {
    conditions_.clear();
    sort_.clear();
    // The cast gives null when the grid has some other kind of header; the sort then has no marks
    // to clear.
    if (auto* titles = qobject_cast<SortHeader*>(grid_.horizontalHeader())) {
        titles->setSortKeys({});
    }
    inspector_->close();
    find_->reset();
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
    // A sort alone also gives the model a row list, but it hides nothing, so the note depends on
    // the conditions and not on that list.
    if (conditions_.empty() || !model_.recordIndex()) {
        return {};
    }
    const std::uint64_t shown = model_.shownRows() ? model_.shownRows()->size() : 0;
    return tr("%1 of %2 records shown").arg(shown).arg(model_.recordCount());
}

// Hidden columns are included and the order is the model's, not the one seen on screen, so a
// title's place in the list is its column number.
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

// Replaces the whole list of keys by this one; addSortKey() is the way to extend it.
void GridWorkbench::sortBy(std::size_t column, bool descending) {
    sortByKeys({SortKey{column, descending}});
}

void GridWorkbench::sortByKeys(std::vector<SortKey> keys) {
    if (keys.empty()) {
        clearSort();
        return;
    }
    if (model_.callsShown()) {
        return;  // the keys are the type's own columns
    }
    QStringList titles;
    for (const SortKey& key : keys) {
        // The titles are collected before the keys are moved into runView(), since the list must
        // not be read after that.
        titles << columnTitle(key.column);
    }
    runView(conditions_, std::move(keys),
            tr("Sorting by %1").arg(titles.join(QStringLiteral(", "))));
}

void GridWorkbench::addSortKey(std::size_t column) {
    if (model_.callsShown()) {
        return;  // these work on the type's own columns
    }
    // Works on a copy, so that sort_ still describes the rows shown if the job is refused, fails
    // or is cancelled. From column 2 ascending, adding 5 gives 2 then 5, both ascending; adding 5
    // again keeps its place and makes it descending.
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
    if (model_.callsShown()) {
        return;  // these work on the type's own columns
    }
    if (!model_.recordIndex() || window_.isBusy()) {
        return;
    }
    // The dialog starts from the keys in force, and its answer replaces them all. A dismissed
    // dialog gives no value and nothing runs; an empty list of keys means file order.
    if (auto keys = window_.dialogs().chooseSort(&window_, columnTitles(), sort_, column)) {
        sortByKeys(std::move(*keys));
    }
}

// The filter stays in force. With no conditions either, the job ends with a null row list, which
// stands for all records in file order.
void GridWorkbench::clearSort() {
    runView(conditions_, {}, tr("Showing the records in file order"));
}

// Replaces all conditions and keeps the sort; an empty list therefore brings back the hidden
// records in the sorted order.
void GridWorkbench::filterBy(std::vector<Condition> conditions) {
    runView(std::move(conditions), sort_, tr("Filtering the records"));
}

void GridWorkbench::askFilter(std::size_t column) {
    if (model_.callsShown()) {
        return;  // these work on the type's own columns
    }
    const RecordIndex* index = model_.recordIndex().get();
    if (!index || window_.isBusy()) {
        return;
    }
    // The conditions in force are passed in because the result replaces the whole list rather than
    // adding to it.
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
    // Shared by the work step, which fills it, and the closing step, which reads it. It lives as
    // long as either of them holds it.
    struct Outcome {
        std::shared_ptr<const RowList> rows;
        std::optional<std::string> error;
        bool cancelled = false;
    };
    auto outcome = std::make_shared<Outcome>();
    // Filter and sort are each counted as one pass over the file's bytes. For 1000 bytes a filter
    // or a sort alone makes 1000, and both together 2000, so that the progress does not reach its
    // end halfway.
    const std::uint64_t totalBytes =
        index->byteCount() * (conditions.empty() || sort.empty() ? 1 : 2);
    // The work step gets copies of the conditions, keys and decode context and its own share of
    // the index. It touches no member, as these belong to the window's side.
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
                    // The sort reads the filter's list while it builds its own. `rows` is
                    // reassigned only after sortedRows() has returned, so the old list is still
                    // there throughout.
                    rows = std::make_shared<RowList>(sortedRows(
                        *index, context, sort, rows ? RowSelection::of(*rows) : all, &progress));
                }
                // Set only when both steps have finished: a sort that throws after a good filter
                // leaves no half-made result here.
                outcome->rows = std::move(rows);
            } catch (const Cancelled&) {
                // Kept apart from the errors below, so that a cancelled job ends without an error
                // dialog.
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
            // The members change only here, after success, and together with the model's rows.
            // Changing them when the job starts would let the view note and the menus describe
            // rows that are not shown.
            conditions_ = conditions;
            sort_ = sort;
            inspector_->close();  // its row may be gone
            // Closing the inspector only hides it, so the grid has to be laid out again for the
            // space left.
            window_.layoutGrid();
            model_.setShownRows(outcome->rows);
            if (auto* titles = qobject_cast<SortHeader*>(grid_.horizontalHeader())) {
                titles->setSortKeys(sort_);
            }
            window_.refreshStatus();
            // Emitted last, when the conditions, rows and title marks already agree, so that a
            // listener can read any of them.
            emit viewChanged();
        });
}

void GridWorkbench::countValues(std::size_t column) {
    if (model_.callsShown()) {
        return;  // these work on the type's own columns
    }
    std::shared_ptr<const RecordIndex> index = model_.recordIndex();
    if (!index || window_.isBusy()) {
        return;
    }
    // Both results stay empty when the job is cancelled, and the closing step then opens nothing.
    auto counts = std::make_shared<std::optional<ValueCounts>>();
    auto error = std::make_shared<std::optional<std::string>>();
    const QString title = columnTitle(column);
    window_.runWork(
        tr("Counting the values of %1").arg(title), index->byteCount(),
        [index, shown = model_.shownRows(), context = window_.decodeContext(), column, counts,
         error](WorkProgress& progress) {
            try {
                // Counts follow the filter: a null list means every record. The call below needs
                // its `tallyscope::`, because the plain name would find this member function
                // instead.
                const RowSelection rows =
                    shown ? RowSelection::of(*shown) : RowSelection::all(index->rowCount());
                *counts =
                    tallyscope::countValues(*index, context, column, rows, kTopValues, &progress);
            } catch (const Cancelled&) {
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [this, counts, error, title, column, counted = std::weak_ptr(index)] {
            if (*error) {
                window_.dialogs().showError(&window_, QString::fromUtf8((*error)->c_str()));
            } else if (*counts) {
                // The list can outlast the records it was made from. The handler holds the index
                // weakly, so it does not keep the old one in memory, and does nothing once the
                // model has moved to another.
                window_.dialogs().setValueChosen(
                    [this, column, counted](const std::string& value, ValueChoice choice) {
                        // A list of another open's records would filter the wrong column.
                        if (model_.recordIndex() == counted.lock()) {
                            // The conditions are read at the moment of the choice, not when the
                            // counts were made, so choices made one after another build on each
                            // other.
                            filterBy(chooseValue(conditions_, column, value, choice));
                        }
                    });
                window_.dialogs().showValueCounts(&window_, title, **counts);
            }
        });
}

void GridWorkbench::hideColumn(std::size_t column) {
    columns_->hideColumn(column);
}

void GridWorkbench::showAllColumns() {
    columns_->showAll();
}

void GridWorkbench::askColumns() {
    // The flags tell the dialog which columns are ticked at the start; dismissing it changes
    // nothing.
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
    if (model_.callsShown()) {
        return;  // these work on the type's own columns
    }
    // The titles are handed over at each opening, as the columns may have changed since the last
    // one.
    find_->open(columnTitles());
}

void GridWorkbench::find(bool backward) {
    if (model_.callsShown()) {
        return;  // these work on the type's own columns
    }
    find_->find(backward);
}

void GridWorkbench::inspect(int gridRow) {
    inspector_->inspect(gridRow);
}

void GridWorkbench::toggleInspector() {
    inspector_->toggle();
}

bool GridWorkbench::inspectorShown() const {
    return inspector_->shown();
}

}  // namespace tallyscope::gui
