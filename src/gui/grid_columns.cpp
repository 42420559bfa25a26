/*
 * Keeps the order, widths and visibility of a grid's columns separately for each catalogue entry.
 * Around a change of entry the calls must come in order: leaveEntry() while the header still has
 * the old titles, then the change of titles, then enterEntry(), and recordsShown() once there are
 * rows to measure. State from this run is held as the header's saved state in kept_; without it,
 * enterEntry() falls back on what save() wrote to the settings. sized_ lists the columns that
 * automatic fitting must leave alone, and sizing_ marks resizes made by this class, so that they
 * are not taken for the user's.
 */
#include "gui/grid_columns.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

#include "gui/record_table_model.h"
#include "gui/viewer_settings.h"

namespace tallyscope::gui {
namespace {

// The settings key of an entry's columns: its text, which stays when types are added.
QString settingsKey(int entry) {
    // The text is written in hex because a "/" in it would split the settings key into groups:
    // "AB" gives "columns/4142". The entry must be a valid catalogue index, which both callers
    // check first.
    const std::string_view text = Catalogue()[static_cast<std::size_t>(entry)].text;
    return QStringLiteral("columns/") +
           QString::fromLatin1(
               QByteArray(text.data(), static_cast<qsizetype>(text.size())).toHex());
}

}  // namespace

GridColumns::GridColumns(QTableView& grid, RecordTableModel& model, QObject* parent)
    : QObject(parent), grid_(grid), model_(model) {
    QHeaderView* titles = grid_.horizontalHeader();
    // The header sends this signal for resizes by mouse and by code alike, so code that sets
    // widths on its own account raises sizing_ first.
    connect(titles, &QHeaderView::sectionResized, this, [this](int column) {
        if (!sizing_) {
            sized_.insert(column);
        }
    });
    // A double-click on a title's edge fits the column to the rows on screen, however wide.
    disconnect(titles, &QHeaderView::sectionHandleDoubleClicked, &grid_, nullptr);
    // QTableView's own slot is disconnected above, as it would resize the column as well. The cap
    // is read at each double-click, so it follows the present width of the grid.
    connect(titles, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { fitToContent(column, grid_.viewport()->width()); });
}

// Must run before the titles change, since it saves the header as it stands under the present
// entry's index. Before the first enterEntry() there is no entry and nothing is kept.
void GridColumns::leaveEntry() {
    if (entry_ >= 0) {
        kept_[entry_] = Kept{grid_.horizontalHeader()->saveState(), sized_};
    }
}

// Across runs the columns keep the widths the user chose and which of them show; their order
// holds for the run.
void GridColumns::save() {
    if (entry_ < 0 || entry_ >= static_cast<int>(Catalogue().size())) {
        return;
    }
    const QHeaderView* titles = grid_.horizontalHeader();
    QVariantMap widths;
    // The map needs string keys, so the column number is written as text, and enterEntry() parses
    // it back.
    for (int column : sized_) {
        if (column < titles->count()) {
            widths.insert(QString::number(column), titles->sectionSize(column));
        }
    }
    QVariantList hidden;
    for (int c = 0; c < titles->count(); ++c) {
        if (titles->isSectionHidden(c)) {
            hidden.append(c);
        }
    }
    const QString key = settingsKey(entry_);
    rememberValue(key + QStringLiteral("/widths"), widths);
    rememberValue(key + QStringLiteral("/hidden"), hidden);
}

// Looks first for what this run kept, then for the settings, and otherwise leaves the columns in
// plain order and all shown. The header must already have the new entry's columns, because stored
// indices are checked against its count.
void GridColumns::enterEntry(int entryIndex) {
    entry_ = entryIndex;
    sized_.clear();
    if (auto it = kept_.find(entryIndex); it != kept_.end()) {
        restore(it->second);
        return;
    }
    resetOrder();
    if (entryIndex < 0 || entryIndex >= static_cast<int>(Catalogue().size())) {
        return;
    }
    QHeaderView* titles = grid_.horizontalHeader();
    const QString key = settingsKey(entryIndex);
    sizing_ = true;
    const QVariantMap widths = rememberedValue(key + QStringLiteral("/widths")).toMap();
    for (auto it = widths.begin(); it != widths.end(); ++it) {
        const int column = it.key().toInt();
        // Stored values may not fit the present columns, so indices out of range and widths of
        // zero or less are passed over.
        if (column >= 0 && column < titles->count() && it.value().toInt() > 0) {
            titles->resizeSection(column, it.value().toInt());
            sized_.insert(column);
        }
    }
    // One column has to stay visible: if the settings list all of four columns as hidden, the
    // first three are hidden and the fourth stays.
    for (const QVariant& column : rememberedValue(key + QStringLiteral("/hidden")).toList()) {
        if (column.toInt() >= 0 && column.toInt() < titles->count() &&
            titles->count() - titles->hiddenSectionCount() > 1) {
            titles->setSectionHidden(column.toInt(), true);
        }
    }
    sizing_ = false;
}

void GridColumns::restore(const Kept& kept) {
    QHeaderView* titles = grid_.horizontalHeader();
    sizing_ = true;
    // When the header refuses the saved state, the columns start afresh with no width marked as
    // chosen, and recordsShown() then fits each of them.
    if (kept.state.isEmpty() || !titles->restoreState(kept.state)) {
        resetOrder();
        sized_.clear();
    } else {
        sized_ = kept.sized;
    }
    sizing_ = false;
}

// Puts each column back at the position equal to its own index, working from the left, and shows
// it. From the order 2, 0, 1 the first step moves column 0 to the front, giving 0, 2, 1, and the
// second moves column 1, giving 0, 1, 2. Positions already passed are not disturbed.
void GridColumns::resetOrder() {
    QHeaderView* titles = grid_.horizontalHeader();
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

void GridColumns::recordsShown() {
    fitUnsized();
}

// Raises sizing_ while it works; otherwise these widths would enter sized_ and the next open would
// no longer fit the columns.
void GridColumns::fitUnsized() {
    sizing_ = true;
    for (int c = 0; c < model_.columnCount(); ++c) {
        if (!sized_.contains(c)) {
            grid_.horizontalHeader()->resizeSection(c, contentWidth(c, kMaxOpenWidth));
        }
    }
    sizing_ = false;
}

// Takes the larger of the title's width and the widest cell measured, then applies the limits.
// With a title of 80 pixels, a widest cell of 500 and a cap of 320 the result is 320. Without rows
// the title alone decides.
int GridColumns::contentWidth(int column, int cap) const {
    const QHeaderView* titles = grid_.horizontalHeader();
    int width = titles->sectionSizeHint(column);
    // Only the rows on screen are measured: a column is never decoded whole for its width.
    const QHeaderView* rows = grid_.verticalHeader();
    const int rowCount = model_.rowCount();
    if (rowCount > 0) {
        const int first = std::max(0, rows->visualIndexAt(0));
        // The extra one covers a row that is partly visible: 400 pixels of rows 20 high give 21.
        // With `first` at 10, rows 10 to 31 are measured, or fewer if the records end sooner.
        const int onScreen =
            grid_.viewport()->height() / std::max(1, rows->defaultSectionSize()) + 1;
        const int last = std::min(rowCount - 1, first + onScreen);
        const QFontMetrics metrics = grid_.fontMetrics();
        const QStyle* style = grid_.style();
        // What the item delegate puts around a text, and the grid line.
        const int padding =
            2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid_) + 1) +
            (grid_.showGrid() ? 1 : 0);
        for (int r = first; r <= last; ++r) {
            width =
                std::max(width, metrics.horizontalAdvance(model_.cellText(r, column)) + padding);
        }
    }
    // std::clamp needs a lower limit no greater than the upper one, so a cap below the header's
    // minimum is raised to that minimum.
    return std::clamp(width, titles->minimumSectionSize(),
                      std::max(cap, titles->minimumSectionSize()));
}

void GridColumns::fitToContent(int column, int cap) {
    sizing_ = true;
    grid_.horizontalHeader()->resizeSection(column, contentWidth(column, cap));
    sizing_ = false;
    sized_.insert(column);  // the user asked for this width
}

void GridColumns::hideColumn(std::size_t column) {
    QHeaderView* titles = grid_.horizontalHeader();
    if (titles->count() - titles->hiddenSectionCount() > 1) {
        titles->setSectionHidden(static_cast<int>(column), true);  // one column always shows
    }
}

void GridColumns::showAll() {
    QHeaderView* titles = grid_.horizontalHeader();
    for (int c = 0; c < titles->count(); ++c) {
        titles->setSectionHidden(c, false);
    }
}

std::vector<bool> GridColumns::shownFlags() const {
    const QHeaderView* titles = grid_.horizontalHeader();
    std::vector<bool> shown(static_cast<std::size_t>(titles->count()));
    for (int c = 0; c < titles->count(); ++c) {
        shown[static_cast<std::size_t>(c)] = !titles->isSectionHidden(c);
    }
    return shown;
}

// Flags go by column index, not by position on screen, as in shownFlags(). Columns beyond the end
// of the list stay as they are.
void GridColumns::setShown(const std::vector<bool>& shown) {
    QHeaderView* titles = grid_.horizontalHeader();
    for (int c = 0; c < titles->count() && c < static_cast<int>(shown.size()); ++c) {
        titles->setSectionHidden(c, !shown[static_cast<std::size_t>(c)]);
    }
}

// Walks the positions from left to right and translates each to its column index, so columns the
// user has moved come out in the order seen.
std::vector<std::size_t> GridColumns::shownColumns() const {
    const QHeaderView* titles = grid_.horizontalHeader();
    std::vector<std::size_t> columns;
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (logical >= 0 && !titles->isSectionHidden(logical)) {
            columns.push_back(static_cast<std::size_t>(logical));
        }
    }
    return columns;
}

}  // namespace tallyscope::gui
