#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "export/grid_export.h"
#include "export/listed_row_source.h"
#include "export/output.h"
#include "export/parallel_export.h"
#include "gui/find_bar.h"
#include "gui/grid_copy.h"
#include "gui/grid_workbench.h"
#include "gui/record_inspector.h"
#include "gui/record_table_model.h"
#include "gui/type_suggestion_bar.h"
#include "gui/viewer_settings.h"
#include "gui/work_progress_dialog.h"
#include "reader/file_error.h"

namespace tallyscope::gui {
namespace {

constexpr int kWindowWidth = 928;
constexpr int kWindowHeight = 632;
constexpr int kRowHeight = 18;
constexpr int kColumnWidth = 64;
constexpr int kFirstColumnWidth = 65;
constexpr int kStatusHeight = 18;
// GridBill's place on Panel3: 8, 48 from the top left, 7 and 26 pixels short of the right and
// bottom edges (897 x 505 on the 912 x 579 panel).
constexpr int kGridLeft = 8;
constexpr int kGridTop = 48;
constexpr int kGridRightMargin = 7;
constexpr int kGridBottomMargin = 26;
// The find bar lies right of the buttons, above the grid; the inspector beside the grid.
constexpr int kFindBarLeft = 490;
constexpr int kFindBarTop = 10;
constexpr int kFindBarHeight = 26;
constexpr int kInspectorMinWidth = 300;
constexpr int kInspectorMaxWidth = 520;
constexpr int kSuggestionHeight = 26;  // the bar above the grid, when shown

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent, int left, int top) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, 75, 21);
    b->setAutoDefault(false);
    return b;
}

std::uint64_t folderBytes(const QString& folder) {
    std::uint64_t total = 0;
    const auto files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : files) {
        total += static_cast<std::uint64_t>(std::max<qint64>(info.size(), 0));
    }
    return total;
}

}  // namespace

TForm1::TForm1(std::unique_ptr<ViewerDialogs> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtViewerDialogs>()) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Tallyscope"));
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setAcceptDrops(true);
    buildControls();
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(480, 200);
    setStatus(initialStatus());
    // The dialogs start where the last one ended, also in an earlier run.
    const QString remembered = rememberedFolder();
    lastFolder_ = remembered.isEmpty() ? QDir::currentPath() : remembered;
    jobs_ = std::make_unique<BackgroundJobs>();
    progressDialog_ = new WorkProgressDialog(*jobs_, this);
}

TForm1::~TForm1() {
    jobs_.reset();  // waits for the working thread; a result not yet shown is dropped
}

void TForm1::buildControls() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(PageControl1);
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Display Bill File"));

    Panel3 = new QFrame(TabSheet2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setLineWidth(1);

    CB_CdrFileType = new QComboBox(TabSheet2);
    CB_CdrFileType->setObjectName(QStringLiteral("CB_CdrFileType"));
    CB_CdrFileType->setGeometry(14, 12, 187, 21);
    CB_CdrFileType->setEditable(false);  // typing jumps to a matching entry
    const auto& catalogue = Catalogue();
    CB_CdrFileType->setMaxVisibleItems(static_cast<int>(catalogue.size()));
    for (const CatalogueEntry& entry : catalogue) {
        CB_CdrFileType->addItem(
            QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())),
            entry.index);
    }
    // Entry 0 is selected from the start, so that a file opened at once is decoded.
    CB_CdrFileType->setCurrentIndex(catalogue.empty() ? -1 : 0);

    BtnQuery = button("BtnQuery", QStringLiteral("Open File(&F)"), TabSheet2, 236, 12);
    Button18 = button("Button18", QStringLiteral("Save(&S)"), TabSheet2, 403, 12);
    Button19 = button("Button19", QStringLiteral("Open Dir(&D)"), Panel3, 318, 12);
    connect(BtnQuery, &QPushButton::clicked, this, &TForm1::BtnQueryClick);
    connect(Button19, &QPushButton::clicked, this, &TForm1::Button19Click);
    connect(Button18, &QPushButton::clicked, this, &TForm1::Button18Click);

    model_ = new RecordTableModel(context_, this);
    GridBill = new QTableView(Panel3);
    GridBill->setObjectName(QStringLiteral("GridBill"));
    GridBill->setModel(model_);
    GridBill->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridBill->setSelectionMode(QAbstractItemView::ContiguousSelection);
    GridBill->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridBill->setWordWrap(false);
    GridBill->setTextElideMode(Qt::ElideRight);  // a cut cell ends in "…"; its tooltip is whole
    GridBill->setShowGrid(true);
    GridBill->verticalHeader()->hide();
    GridBill->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridBill->verticalHeader()->setMinimumSectionSize(kRowHeight);
    GridBill->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* columns = GridBill->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setMinimumSectionSize(8);
    columns->setDefaultSectionSize(kColumnWidth);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setFixedHeight(kRowHeight + 2);
    columns->resizeSection(0, kFirstColumnWidth);
    GridBill->installEventFilter(this);
    columns->setTextElideMode(Qt::ElideRight);
    GridBill->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);

    suggestionBar_ = new TypeSuggestionBar(Panel3);
    connect(suggestionBar_, &TypeSuggestionBar::visibilityChanged, this, &TForm1::layoutPanel);
    connect(suggestionBar_, &TypeSuggestionBar::reopenAs, this, [this](int catalogueIndex) {
        if (!lastOpened_.isEmpty() && selectEntry(catalogueIndex)) {
            openPath(lastOpened_);
        }
    });

    Label1 = new QLabel(Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The buttons and the list on the page lie over the panel.
    CB_CdrFileType->raise();
    BtnQuery->raise();
    Button18->raise();
    setTabOrder(CB_CdrFileType, BtnQuery);
    setTabOrder(BtnQuery, Button19);
    setTabOrder(Button19, Button18);
    setTabOrder(Button18, GridBill);

    TabSheet2->installEventFilter(this);
    Panel3->installEventFilter(this);

    // The drop-down shows every entry text whole; the list itself keeps its size.
    int widest = CB_CdrFileType->width();
    for (int i = 0; i < CB_CdrFileType->count(); ++i) {
        widest = std::max(
            widest,
            CB_CdrFileType->fontMetrics().horizontalAdvance(CB_CdrFileType->itemText(i)) + 32);
    }
    CB_CdrFileType->view()->setMinimumWidth(widest);

    findBar_ = new FindBar(Panel3);
    findBar_->hide();
    inspector_ = new RecordInspector(Panel3);
    inspector_->hide();
    connect(inspector_, &RecordInspector::closed, this, [this] {
        layoutGrid();
        GridBill->setFocus();
    });
    workbench_ = new GridWorkbench(*this, *GridBill, *model_, *findBar_, *inspector_);
    workbench_->setRecentFilesMenu([this](QMenu& menu) { fillRecentMenu(menu); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, workbench_, &GridWorkbench::openFind);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, workbench_, [this] { workbench_->find(false); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, workbench_, [this] { workbench_->find(true); });
}

void TForm1::layoutPage() {
    Panel3->setGeometry(0, 0, TabSheet2->width(), TabSheet2->height());
}

void TForm1::layoutPanel() {
    layoutGrid();
    const int width = Panel3->width();
    findBar_->setGeometry(kFindBarLeft, kFindBarTop,
                          std::max(0, width - kFindBarLeft - kGridRightMargin), kFindBarHeight);
    const QRect inside = Panel3->contentsRect();
    Label1->setGeometry(inside.left(), inside.bottom() + 1 - kStatusHeight, inside.width(),
                        kStatusHeight);
}

void TForm1::layoutGrid() {
    const int width = Panel3->width();
    int gridWidth = std::max(0, width - kGridLeft - kGridRightMargin);
    int top = kGridTop;
    if (suggestionBar_ && suggestionBar_->isVisibleTo(Panel3)) {
        suggestionBar_->setGeometry(kGridLeft, kGridTop, gridWidth, kSuggestionHeight);
        top += kSuggestionHeight + 2;
    }
    const int height = std::max(0, Panel3->height() - top - kGridBottomMargin);
    if (inspector_ && inspector_->isVisible()) {
        const int inspectorWidth =
            std::clamp(gridWidth * 2 / 5, kInspectorMinWidth, kInspectorMaxWidth);
        gridWidth = std::max(0, gridWidth - inspectorWidth);
        inspector_->setGeometry(kGridLeft + gridWidth, top, inspectorWidth, height);
    }
    GridBill->setGeometry(kGridLeft, top, gridWidth, height);
}

void TForm1::setStatus(const std::string& text) {
    status_ = fromUtf8(text);
    refreshStatus();
}

void TForm1::refreshStatus() {
    const QString note = workbench_ ? workbench_->viewNote() : QString();
    Label1->setText(note.isEmpty() ? status_ : status_ + QStringLiteral("  ") + note);
}

void TForm1::setLastFolder(const QString& folder) {
    lastFolder_ = folder;
    rememberFolder(folder);
}

void TForm1::fillRecentMenu(QMenu& menu) {
    QMenu* recent = menu.addMenu(tr("Recent files"));
    const QStringList paths = recentFiles();
    for (const QString& path : paths) {
        recent->addAction(QDir::toNativeSeparators(path), this, [this, path] { openPath(path); });
    }
    recent->setEnabled(!paths.isEmpty() && !saving_);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == TabSheet2) {
            layoutPage();
        } else if (watched == Panel3) {
            layoutPanel();
        }
    } else if (watched == GridBill && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = this->screen()) {
            const QRect desktop = screen->availableGeometry();
            move(desktop.center() - QPoint(width() / 2, height() / 2));
        }
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    jobs_->drop();
    progressDialog_->stop();
    setControlsEnabled(true);
    saving_ = false;
    QWidget::closeEvent(event);
}

bool TForm1::selectEntry(int catalogueIndex) {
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
    return &catalogue[static_cast<std::size_t>(position)];
}

void TForm1::startOpenCommand() {
    if (isBusy()) {  // an open replaces the one still running
        jobs_->drop();
        progressDialog_->stop();
        setControlsEnabled(true);
    }
    workbench_->reset();
    model_->clearRows();
    setStatus(initialStatus());
    layoutGrid();
    suggestionBar_->dismiss();
}

void TForm1::FillGridTitle() {
    if (const CatalogueEntry* entry = selectedEntry()) {
        const bool first = model_->columnCount() == 0;
        workbench_->leaveEntry();
        model_->setTitles(entry->titles);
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
    chosenFile_ = localPath(path);
    FillGridTitle();
    const CatalogueEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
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
    auto result = std::make_shared<OpenResult>();
    runWork(
        label, totalBytes,
        [open = std::move(open), result](WorkProgress& progress) {
            try {
                *result = open(&progress);
            } catch (const std::exception& error) {  // such as running out of memory
                result->error = error.what();
            }
        },
        [this, result] {
            model_->setIndex(std::move(result->index));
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
        if (file.size > 0) {
            suggestionBar_->checkFile(file.path, index->entry(), context_);
            return;
        }
    }
}

void TForm1::Button18Click() {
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
    lastSave_ = *target;
    setLastFolder(QFileInfo(target->path).absolutePath());
    const int filter = target->filter;
    if (filter < 1 || filter > static_cast<int>(kSaveFilters.size())) {
        return;  // a filter that names no format writes nothing
    }
    const std::string path = applySaveExtension(localPath(target->path), filter);
    const ExportOptions exporting = kSaveFilters[static_cast<std::size_t>(filter - 1)].options();
    auto error = std::make_shared<std::optional<std::string>>();
    const std::uint64_t totalBytes = index->byteCount();
    saving_ = true;
    runWork(
        tr("Saving %1").arg(QDir::toNativeSeparators(QFile::decodeName(path.c_str()))), totalBytes,
        [index = std::move(index), shown = model_->shownRows(), exporting, path,
         titles = model_->titles(), context = context_, error](WorkProgress& progress) {
            try {
                FileOutput out(path, index->identities());
                // The rows shown, in the order shown; all rows on all cores.
                if (shown) {
                    ListedRowSource<RowNumber> rows(*index, context, *shown, &progress);
                    exportGrid(exporting, titles, rows, out, path, &progress);  // commits `out`
                } else {
                    IndexExport job;
                    job.options = exporting;
                    job.documentTitle = path;
                    job.threads = availableCores();
                    job.progress = &progress;
                    exportIndex(*index, context, titles, out, job);  // commits `out`
                }
            } catch (const Cancelled&) {
                // the old file stays; the temporary one is removed with `out`
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [this, error] {
            saving_ = false;
            if (*error) {
                dialogs_->showError(this, fromUtf8(**error));
            }
        });
}

QString TForm1::selectionText() const {
    const QItemSelection selection = GridBill->selectionModel()->selection();
    if (selection.isEmpty()) {
        return {};
    }
    int top = INT_MAX;
    int left = INT_MAX;
    int bottom = -1;
    int right = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        left = std::min(left, range.left());
        bottom = std::max(bottom, range.bottom());
        right = std::max(right, range.right());
    }
    if (bottom - top + 1 > kMaxCopyRows) {
        return {};
    }
    const bool wholeColumns = top == 0 && bottom == model_->rowCount() - 1;
    return gui::selectionText(*model_, top, left, bottom, right, wholeColumns);
}

void TForm1::copySelection() {
    const QItemSelection selection = GridBill->selectionModel()->selection();
    if (selection.isEmpty()) {
        return;
    }
    const QString text = selectionText();
    if (text.isEmpty()) {
        dialogs_->showError(
            this,
            tr("At most %1 rows can be copied at once; use Save for more.").arg(kMaxCopyRows));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (!saving_ && mime->hasUrls() && !mime->urls().isEmpty() &&
        mime->urls().first().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (saving_ || urls.isEmpty() || !urls.first().isLocalFile()) {
        return;
    }
    event->acceptProposedAction();
    openPath(urls.first().toLocalFile());
}

void TForm1::runWork(const QString& label, std::uint64_t totalBytes, BackgroundJobs::Work work,
                     BackgroundJobs::Done done) {
    setControlsEnabled(false);
    progressDialog_->follow(label, totalBytes);
    jobs_->start(std::move(work), [this, done = std::move(done)] {
        progressDialog_->stop();
        setControlsEnabled(true);
        if (done) {
            done();
        }
        emit workFinished();
    });
}

void TForm1::setControlsEnabled(bool enabled) {
    CB_CdrFileType->setEnabled(enabled);
    BtnQuery->setEnabled(enabled);
    Button19->setEnabled(enabled);
    Button18->setEnabled(enabled);
}

}  // namespace tallyscope::gui
