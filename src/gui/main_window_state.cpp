// What the window tells: the status line, the status bar and the commands' state, and the
// text of the grid's selection.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>

#include "gui/grid_copy.h"
#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_menus.h"
#include "gui/viewer_settings.h"
#include "gui/viewer_status_bar.h"

namespace tallyscope::gui {

// Keeps the message in status_ apart from the notes, so refreshStatus can rebuild the whole label
// when a note changes without losing the message.
void TForm1::setStatus(const std::string& text) {
    status_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    refreshStatus();
}

void TForm1::refreshStatus() {
    // Tolerates a missing workbench or model, so a status can be set before either exists.
    QString note = workbench_ ? workbench_->viewNote() : QString();
    if (model_ && model_->numbersMasked()) {
        // Said while on, since the grid, copies and saves then differ from the file.
        note += (note.isEmpty() ? QString() : QStringLiteral("  ")) + tr("Numbers masked");
    }
    // Message and notes are joined by two blanks: status "Done" with masking on and no view note
    // reads "Done  Numbers masked".
    Label1->setText(note.isEmpty() ? status_ : status_ + QStringLiteral("  ") + note);
}

void TForm1::updateCommands() {
    if (!menus_) {
        return;  // still being built
    }
    menus_->refresh();
    const std::uint64_t total = model_->recordCount();
    // A null shownRows means that no subset is in force, so the count shown equals the total.
    const std::uint64_t shown = model_->shownRows() ? model_->shownRows()->size() : total;
    statusBar_->showCounts(shown, total, isFiltered());
    // An open index decides the type; the selected entry counts only while nothing is open. The
    // pointer is borrowed for this call.
    const CatalogueEntry* entry =
        model_->recordIndex() ? &model_->recordIndex()->entry() : selectedEntry();
    statusBar_->showType(
        entry ? QString::fromUtf8(entry->text.data(), static_cast<qsizetype>(entry->text.size()))
              : QString(),
        context_.networkOrder);
    showPlace();
}

void TForm1::showPlace() {
    const QModelIndex current = GridBill->currentIndex();
    const RecordIndex* index = model_->recordIndex().get();
    // The current cell may be missing or lie past the last row; the place is then cleared rather
    // than left at an old value.
    if (!index || !current.isValid() || current.row() >= model_->rowCount()) {
        statusBar_->showPlace(std::nullopt, std::nullopt);
        return;
    }
    // Grid rows follow the view, so the row is first mapped back to its place among the index's
    // records.
    const std::uint64_t row = model_->recordRow(current.row());
    std::optional<std::uint64_t> offset;
    // The offset stays empty when the index cannot locate records; the row check keeps locate
    // within range.
    if (index->locatesRecords() && row < index->rowCount()) {
        offset = index->locate(row).offset;
    }
    // Rows count from 0 inside and from 1 for the user: record row 0 is shown as 1.
    statusBar_->showPlace(row + 1, offset);
}

bool TForm1::hasRecords() const {
    // False also when a file is open but the grid has no row.
    return model_->recordIndex() && model_->rowCount() > 0;
}

bool TForm1::hasSelection() const {
    return GridBill->selectionModel()->hasSelection();
}

bool TForm1::isFiltered() const {
    return !workbench_->conditions().empty();
}

bool TForm1::isSorted() const {
    return !workbench_->sortKeys().empty();
}

// Returns a logical column. Without a current cell it takes the leftmost visible one by walking
// visual positions: if the user dragged column 3 to the front, the answer is 3, not 0. With every
// column hidden it falls back to 0.
std::size_t TForm1::currentColumn() const {
    const QModelIndex current = GridBill->currentIndex();
    if (current.isValid()) {
        return static_cast<std::size_t>(current.column());
    }
    const QHeaderView* titles = GridBill->horizontalHeader();
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(logical)) {
            return static_cast<std::size_t>(logical);
        }
    }
    return 0;
}

void TForm1::fillRecentFiles(QMenu& menu) {
    const QStringList paths = recentFiles();
    for (const QString& path : paths) {
        // The path is captured by value because the action outlives the loop. Whether it is
        // enabled is fixed when the menu is filled.
        menu.addAction(QDir::toNativeSeparators(path), this, [this, path] { openPath(path); })
            ->setEnabled(!saving_);
    }
    if (paths.isEmpty()) {
        menu.addAction(tr("No recent files"))->setEnabled(false);
    }
}

QString TForm1::selectionText() const {
    return gridSelectionText(*GridBill, *model_, false);
}

void TForm1::copySelection() {
    copy(false);
}

void TForm1::copySelectionWithTitles() {
    copy(true);
}

void TForm1::copy(bool withTitles) {
    if (!GridBill->selectionModel()->hasSelection()) {
        return;
    }
    const QString text = gridSelectionText(*GridBill, *model_, withTitles);
    // A selection exists at this point, so an empty text is taken to mean that the row limit was
    // passed; the clipboard then keeps what it had.
    if (text.isEmpty()) {
        dialogs_->showError(
            this,
            tr("At most %1 rows can be copied at once; use Save for more.").arg(kMaxCopyRows));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace tallyscope::gui
