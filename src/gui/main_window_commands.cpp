// The window's own commands: Open File, Open Dir, Save, and the opening of a path without a
// dialog.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/save_job.h"
#include "gui/type_suggestion_bar.h"
#include "gui/viewer_settings.h"
#include "reader/layout_listing.h"

namespace tallyscope::gui {
namespace {

constexpr int kFirstColumnWidth = 65;

// Gives the path in the encoding the system uses for file names, as the std::string the reader's
// functions take.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Adds up the files directly in the folder, hidden and system ones included, without going into
// subfolders. The sum becomes the job's total, so an empty folder gives 0 and a busy bar. A
// negative size counts as 0, as the cast would turn it into a huge number.
std::uint64_t folderBytes(const QString& folder) {
    std::uint64_t total = 0;
    const auto files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : files) {
        total += static_cast<std::uint64_t>(std::max<qint64>(info.size(), 0));
    }
    return total;
}

}  // namespace

bool TForm1::selectEntry(int catalogueIndex) {
    // Searches the item data, because a catalogue index need not equal the position in the list.
    const int position = CB_CdrFileType->findData(catalogueIndex);
    if (position < 0) {
        return false;
    }
    CB_CdrFileType->setCurrentIndex(position);
    return true;
}

const CatalogueEntry* TForm1::selectedEntry() const {
    const int position = CB_CdrFileType->currentIndex();
    const auto& catalogue = Catalogue();
    if (position < 0 || position >= static_cast<int>(catalogue.size())) {
        return nullptr;
    }
    // Points into the catalogue itself, and opening work keeps the pointer on another thread, so
    // the catalogue must not change while such work runs.
    return &catalogue[static_cast<std::size_t>(position)];
}

void TForm1::reopenAs(int catalogueIndex) {
    if (!lastOpened_.isEmpty() && selectEntry(catalogueIndex)) {
        openPath(lastOpened_);
    }
}

// Empties the window for a new open. The running job is dropped first, so that its result cannot
// fill the grid just cleared. That would drop a save too, which is why callers check saving_
// beforehand.
void TForm1::startOpenCommand() {
    jobs_->drop();  // an open replaces the one still running
    workbench_->reset();
    model_->clearRows();
    setStatus(initialStatus());
    layoutGrid();
    suggestionBar_->dismiss();
    updateCommands();
}

void TForm1::FillGridTitle() {
    if (const CatalogueEntry* entry = selectedEntry()) {
        // Must be read before setTitles, which gives the model its columns. The width is then set
        // for the first titles only, and later opens leave it alone.
        const bool first = model_->columnCount() == 0;
        // The workbench leaves the old entry while its columns are still in place, and enters the
        // new one once the new titles are set.
        workbench_->leaveEntry();
        model_->setTitles(entry->titles, titleLayoutOf(*entry).meanings().notes);
        workbench_->enterEntry(entry->index);
        if (first) {
            GridBill->horizontalHeader()->resizeSection(0, kFirstColumnWidth);
        }
    }
}

void TForm1::BtnQueryClick() {
    if (saving_) {
        return;
    }
    // The window is emptied before the dialog opens, so cancelling leaves an empty grid. Open Dir
    // asks first, and cancelling there changes nothing.
    startOpenCommand();
    const QString path = dialogs_->chooseFile(this, lastFolder_);
    if (path.isEmpty()) {
        return;
    }
    openChosenFile(path);
}

void TForm1::Button19Click() {
    if (saving_) {
        return;
    }
    const QString folder = dialogs_->chooseFolder(this, lastFolder_);
    if (folder.isEmpty()) {
        return;
    }
    startOpenCommand();
    openChosenFolder(folder);
}

void TForm1::openPath(const QString& path) {
    // A path that does not exist is no folder either, so it goes the way of a file.
    if (QFileInfo(path).isDir()) {
        openFolderPath(path);
    } else {
        openFilePath(path);
    }
}

void TForm1::openFilePath(const QString& path) {
    if (saving_) {
        return;
    }
    startOpenCommand();
    openChosenFile(path);
}

void TForm1::openFolderPath(const QString& folder) {
    if (saving_) {
        return;
    }
    startOpenCommand();
    openChosenFolder(folder);
}

void TForm1::openChosenFile(const QString& chosen) {
    const QFileInfo info(chosen);
    const QString path = info.absoluteFilePath();
    setLastFolder(info.absolutePath());
    rememberRecentFile(path);
    lastOpened_ = path;
    // Kept beyond this open: a later Open Dir hands it to openFolder along with the folder.
    chosenFile_ = localPath(path);
    FillGridTitle();
    const CatalogueEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
    // The lambda holds its own copy of the path, since it runs on the working thread while
    // chosenFile_ belongs to the window.
    runOpen(tr("Opening %1").arg(QDir::toNativeSeparators(path)),
            static_cast<std::uint64_t>(std::max<qint64>(info.size(), 0)),
            [entry, file = *chosenFile_](Progress* progress) {
                return openFile(*entry, file, progress);
            });
}

void TForm1::openChosenFolder(const QString& chosen) {
    const QString folder = QFileInfo(chosen).absoluteFilePath();
    setLastFolder(folder);
    rememberRecentFile(folder);
    lastOpened_ = folder;
    FillGridTitle();
    const CatalogueEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
    runOpen(tr("Opening the files of %1").arg(QDir::toNativeSeparators(folder)),
            folderBytes(folder),
            [entry, dir = localPath(folder), chosenFile = chosenFile_](Progress* progress) {
                return openFolder(*entry, dir, chosenFile, progress);
            });
}

void TForm1::runOpen(const QString& label, std::uint64_t totalBytes,
                     std::function<OpenResult(Progress*)> open) {
    // Shared by the two callbacks: the work fills it off the window thread, and the end callback
    // reads it after the work is over.
    auto result = std::make_shared<OpenResult>();
    runWork(
        label, totalBytes,
        [open = std::move(open), result](WorkProgress& progress) {
            try {
                *result = open(&progress);
            } catch (const std::exception& error) {  // such as running out of memory
                // The exception is caught on the working thread and its text kept, to be shown
                // later from the window's side.
                result->error = error.what();
            }
        },
        [this, result] {
            // The rows come first, as the workbench and the suggestion both look at the model's
            // new index. An empty status leaves the initial one in place, and the error box comes
            // last, when the window is already up to date.
            model_->setIndex(std::move(result->index));
            workbench_->recordsShown();
            suggestOtherType();
            if (!result->status.empty()) {
                setStatus(result->status);
            }
            if (result->error) {
                dialogs_->showError(this, fromUtf8(*result->error));
            }
        });
}

void TForm1::suggestOtherType() {
    const std::shared_ptr<const RecordIndex>& index = model_->recordIndex();
    if (!index) {
        return;
    }
    // A folder is judged by its first file that holds anything.
    for (const IndexedFile& file : index->files()) {
        // An empty file says nothing about its type, so files of 0 bytes are passed over; if no
        // file holds data, no check is made.
        if (file.size > 0) {
            suggestionBar_->checkFile(file.path, index->entry(), context_);
            return;
        }
    }
}

void TForm1::Button18Click() {
    save(false);
}

void TForm1::saveRowsShown() {
    if (model_->callsShown()) {
        dialogs_->showError(this, tr("Save Rows Shown writes the type's own columns: leave View > "
                                     "Calls to choose them."));
        return;
    }
    save(true);
}

void TForm1::save(bool onlyColumnsShown) {
    // The job shares the index, so that it stays valid whatever the window shows meanwhile.
    std::shared_ptr<const RecordIndex> index = model_->recordIndex();
    if (isBusy() || !index || model_->rowCount() == 0) {
        return;
    }
    const std::optional<SaveTarget> target =
        dialogs_->chooseSaveTarget(this, lastFolder_, lastSave_);
    if (!target || target->path.isEmpty()) {
        return;
    }
    // Kept to be offered to the next save dialog.
    lastSave_ = *target;
    setLastFolder(QFileInfo(target->path).absolutePath());
    const int filter = target->filter;
    if (filter < 1 || filter > static_cast<int>(kSaveFilters.size())) {
        return;  // a filter that names no format writes nothing
    }
    SaveRequest request;
    request.path = applySaveExtension(localPath(target->path), filter);
    // Filters count from 1 and the array from 0, so filter 2 takes kSaveFilters[1].
    request.options = kSaveFilters[static_cast<std::size_t>(filter - 1)].options();
    request.shown = model_->shownRows();
    request.titles = model_->titles();
    request.context = context_;
    request.masking = model_->masking();
    // A plain Save leaves the request's columns as they are by default.
    if (onlyColumnsShown) {
        request.columns = workbench_->shownColumns();
    }
    // Read before the move below, which leaves index null.
    const std::uint64_t totalBytes = index->byteCount();
    request.index = std::move(index);
    // Built from the request's path, so it shows the extension added above, and before the request
    // is moved into the work.
    const QString label =
        tr("Saving %1").arg(QDir::toNativeSeparators(QFile::decodeName(request.path.c_str())));
    auto error = std::make_shared<std::optional<std::string>>();
    // Set before the job starts, so that what reacts to the busy signal already sees a save
    // running.
    saving_ = true;
    runWork(label, totalBytes, saveWork(std::move(request), error), [this, error] {
        saving_ = false;
        // The outer pointer is shared with the work, and the optional inside holds a text only
        // when the save failed.
        if (*error) {
            dialogs_->showError(this, fromUtf8(**error));
        }
    });
}

}  // namespace tallyscope::gui
