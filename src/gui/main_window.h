// The viewer's one window: the file-type list, Open File, Open Dir, Save, the record grid and
// the status line.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gui/viewer_dialogs.h"
#include "reader/catalogue.h"
#include "reader/open_commands.h"
#include "reader/progress.h"
#include "records/decode_context.h"

class QComboBox;
class QFrame;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace tallyscope::gui {

class RecordTableModel;

// Progress of the work running off the window thread: bytes done so far and a cancel flag.
class WorkProgress : public CancelFlag {
  public:
    using Observer = std::function<void(std::uint64_t bytesSoFar)>;
    explicit WorkProgress(Observer observer) : observer_(std::move(observer)) {}
    void advance(std::uint64_t bytes) override {
        const std::uint64_t total = bytes_.fetch_add(bytes) + bytes;
        if (observer_) {
            observer_(total);
        }
    }
    std::uint64_t bytes() const { return bytes_.load(); }

  private:
    Observer observer_;
    std::atomic<std::uint64_t> bytes_{0};
};

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // The progress dialog appears when work takes longer than this.
    static constexpr int kProgressDelayMs = 500;

    explicit TForm1(std::unique_ptr<ViewerDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // Selects the list entry of a catalogue index; false when no such entry is built.
    bool selectEntry(int catalogueIndex);
    const CatalogueEntry* selectedEntry() const;

    // Open File or Open Dir on a path given without a dialog (command line, drop).
    void openPath(const QString& path);
    void openFilePath(const QString& path);
    void openFolderPath(const QString& folder);

    bool isBusy() const { return worker_.joinable(); }
    RecordTableModel& gridModel() const { return *model_; }
    // The text Ctrl+C copies from the grid's selection; empty when nothing is selected.
    QString selectionText() const;

    // Called on the working thread at every progress step; lets tests stop work at a known
    // point.
    void setProgressObserver(WorkProgress::Observer observer) { observer_ = std::move(observer); }

  public slots:
    void BtnQueryClick();  // Open File
    void Button19Click();  // Open Dir
    void Button18Click();  // Save
    void copySelection();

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
    void runWork(const QString& label, std::uint64_t totalBytes,
                 std::function<void(WorkProgress&)> work, std::function<void()> done);
    void finishWork();
    void stopWork();
    void updateProgress();
    void setControlsEnabled(bool enabled);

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

    std::unique_ptr<ViewerDialogs> dialogs_;
    DecodeContext context_;
    std::optional<std::string> chosenFile_;  // the path last chosen with Open File
    QString lastFolder_;                     // where the dialogs start
    SaveTarget lastSave_;
    bool placed_ = false;

    std::thread worker_;
    std::unique_ptr<WorkProgress> progress_;
    std::function<void()> workDone_;
    std::uint64_t workTotal_ = 0;
    WorkProgress::Observer observer_;
    QProgressDialog* progressDialog_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QElapsedTimer workClock_;
};

}  // namespace tallyscope::gui
