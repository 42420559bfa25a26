// The viewer's one window: the file-type list, Open File, Open Dir, Save, the record grid and
// the status line, under the menu bar and toolbar (viewer_menus.h) and over the status bar.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/background_jobs.h"
#include "gui/job_runner.h"
#include "gui/viewer_dialogs.h"
#include "reader/catalogue.h"
#include "reader/open_commands.h"
#include "records/decode_context.h"

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;

namespace tallyscope::gui {

class FindBar;
class GridWorkbench;
class ViewerMenus;
class ViewerStatusBar;
class RecordInspector;
class RecordTableModel;
class TypeSuggestionBar;

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(std::unique_ptr<ViewerDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // Selects the list entry of a catalogue index; false when no such entry is built.
    bool selectEntry(int catalogueIndex);
    const CatalogueEntry* selectedEntry() const;

    // Open File or Open Dir on a path given without a dialog (command line, drop).
    void openPath(const QString& path);
    void openFilePath(const QString& path);
    void openFolderPath(const QString& folder);

    bool isBusy() const { return jobs_->busy(); }
    bool isSaving() const { return saving_; }
    RecordTableModel& gridModel() const { return *model_; }
    TypeSuggestionBar& suggestionBar() const { return *suggestionBar_; }
    // The text Ctrl+C copies from the grid's selection; empty when nothing is selected.
    QString selectionText() const;
    QTableView& grid() const { return *GridBill; }
    ViewerMenus& menus() const { return *menus_; }
    ViewerStatusBar& statusBar() const { return *statusBar_; }
    JobRunner& jobs() const { return *jobs_; }

    // What the commands need to know.
    const QString& lastOpened() const { return lastOpened_; }
    bool hasRecords() const;
    bool hasSelection() const;
    bool isFiltered() const;
    bool isSorted() const;
    // The grid's current column, else its first shown one.
    std::size_t currentColumn() const;

    // Called on the working thread at every progress step; lets tests stop work at a known
    // point.
    void setProgressObserver(WorkProgress::Observer observer) {
        jobs_->setObserver(std::move(observer));
    }

    // Runs `work` off the window thread with the progress dialog, the commands disabled until
    // `done` has run.
    void runWork(const QString& label, std::uint64_t totalBytes, BackgroundJobs::Work work,
                 BackgroundJobs::Done done);

    // For the grid's tools (sort, filter, find, the inspector).
    ViewerDialogs& dialogs() const { return *dialogs_; }
    const DecodeContext& decodeContext() const { return context_; }
    GridWorkbench& workbench() const { return *workbench_; }
    // Shows the status of the last command, and what the rows shown are while filtered.
    void refreshStatus();
    // Places the grid, and the inspector beside it while it is open.
    void layoutGrid();
    // Enables the commands, and shows the status bar, as the window's state now is.
    void updateCommands();
    // The recent files and folders, each opening itself.
    void fillRecentFiles(QMenu& menu);
    // Opens the file or folder last opened again with another entry.
    void reopenAs(int catalogueIndex);

  public slots:
    void BtnQueryClick();  // Open File
    void Button19Click();  // Open Dir
    void Button18Click();  // Save
    // Save with only the columns shown, in the grid's order.
    void saveRowsShown();
    void copySelection();
    void copySelectionWithTitles();

  signals:
    // Work that ran off the window thread has ended and its result is shown.
    void workFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void layoutPage();
    void layoutPanel();
    void startOpenCommand();
    void FillGridTitle();
    void openChosenFile(const QString& path);
    void openChosenFolder(const QString& folder);
    void runOpen(const QString& label, std::uint64_t totalBytes,
                 std::function<OpenResult(Progress*)> open);
    void save(bool onlyColumnsShown);
    void copy(bool withTitles);
    void setControlsEnabled(bool enabled);
    void setStatus(const std::string& text);
    // The dialogs start there, also in the next run.
    void setLastFolder(const QString& folder);
    void showPlace();
    // Offers another type in the bar above the grid when the chosen one fits poorly.
    void suggestOtherType();

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QComboBox* CB_CdrFileType = nullptr;
    QPushButton* BtnQuery = nullptr;
    QPushButton* Button18 = nullptr;
    QFrame* Panel3 = nullptr;
    QPushButton* Button19 = nullptr;
    QTableView* GridBill = nullptr;
    QLabel* Label1 = nullptr;
    RecordTableModel* model_ = nullptr;
    FindBar* findBar_ = nullptr;
    RecordInspector* inspector_ = nullptr;
    GridWorkbench* workbench_ = nullptr;
    QString status_;  // what the last open command wrote
    TypeSuggestionBar* suggestionBar_ = nullptr;

    std::unique_ptr<ViewerDialogs> dialogs_;
    DecodeContext context_;
    std::optional<std::string> chosenFile_;  // the path last chosen with Open File
    QString lastFolder_;                     // where the dialogs start
    QString lastOpened_;                     // the file or folder last opened, to reopen it
    SaveTarget lastSave_;
    bool placed_ = false;
    bool saving_ = false;  // an open waits for a running save instead of replacing it

    JobRunner* jobs_ = nullptr;
    ViewerMenus* menus_ = nullptr;
    ViewerStatusBar* statusBar_ = nullptr;
};

}  // namespace tallyscope::gui
