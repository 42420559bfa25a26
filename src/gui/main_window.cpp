/*
 * Builds the viewer's window, places what is in it and passes events on to its commands. The outer
 * layout holds menu bar, toolbar, page and status bar, while everything inside the page is placed
 * by hand: a resize of the page sizes the panel, and the panel's own resize places grid, bars and
 * status line. Slow work goes through runWork to the JobRunner, whose busy signal disables the
 * controls until the job ends or is dropped. The saving_ flag, shared with the commands, keeps
 * drops out while a save runs.
 */
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/find_bar.h"
#include "gui/grid_workbench.h"
#include "gui/record_grid.h"
#include "gui/record_inspector.h"
#include "gui/record_table_model.h"
#include "gui/type_suggestion_bar.h"
#include "gui/viewer_menus.h"
#include "gui/viewer_settings.h"
#include "gui/viewer_status_bar.h"

namespace tallyscope::gui {
namespace {

constexpr int kWindowWidth = 928;
constexpr int kWindowHeight = 632;
constexpr int kStatusHeight = 18;
// GridBill's place on Panel3: 8, 48 from the top left, 7 and 26 pixels short of the right and
// bottom edges.
constexpr int kGridLeft = 8;
constexpr int kGridTop = 48;
constexpr int kGridRightMargin = 7;
constexpr int kGridBottomMargin = 26;
// The find bar lies right of the buttons, above the grid.
constexpr int kFindBarLeft = 490;
constexpr int kFindBarTop = 10;
constexpr int kFindBarHeight = 26;
constexpr int kSuggestionHeight = 26;  // the bar above the grid, when shown

// Makes one button of the fixed size 75 by 21 at a place relative to its parent, which owns it.
// The & in a caption marks its shortcut: `Save(&S)` answers to Alt+S.
QPushButton* button(const char* name, const QString& caption, QWidget* parent, int left, int top) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, 75, 21);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// CustomizeWindowHint limits the title bar to the parts listed, and a maximize button is not among
// them. Without dialogs from the caller the window uses the Qt ones.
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
    // Must exist before buildControls, which hands *jobs_ to the status bar.
    jobs_ = new JobRunner(this);
    connect(jobs_, &JobRunner::busyChanged, this, [this](bool busy) {
        setControlsEnabled(!busy);
        updateCommands();
    });
    buildControls();
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(480, 200);
    setStatus(initialStatus());
    // The dialogs start where the last one ended, also in an earlier run.
    const QString remembered = rememberedFolder();
    // With no folder remembered, the dialogs start in the current directory.
    lastFolder_ = remembered.isEmpty() ? QDir::currentPath() : remembered;
}

TForm1::~TForm1() {
    workbench_->saveColumns();
    // Deleted by hand, though it is a child: the base class would delete it only after this
    // class's own members are gone, and the end callbacks of the work use those members.
    delete jobs_;  // waits for the working thread; a result not yet shown is dropped
    jobs_ = nullptr;
}

void TForm1::buildControls() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Made without a parent, since addTab gives the page to the tab widget.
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
    // Items are added in catalogue order and nothing is left out, because selectedEntry uses the
    // list position as the position in the catalogue. The entry's own index is kept as item data,
    // which selectEntry searches.
    for (const CatalogueEntry& entry : catalogue) {
        CB_CdrFileType->addItem(
            QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())),
            entry.index);
    }
    // Entry 0 is selected from the start, so that a file opened at once is decoded.
    CB_CdrFileType->setCurrentIndex(catalogue.empty() ? -1 : 0);

    // Two buttons sit on the page and one on the panel, yet their places share one origin because
    // the panel covers the page from 0, 0. The row runs 236 to 311, 318 to 393 and 403 to 478.
    BtnQuery = button("BtnQuery", QStringLiteral("Open File(&F)"), TabSheet2, 236, 12);
    Button18 = button("Button18", QStringLiteral("Save(&S)"), TabSheet2, 403, 12);
    Button19 = button("Button19", QStringLiteral("Open Dir(&D)"), Panel3, 318, 12);
    connect(BtnQuery, &QPushButton::clicked, this, &TForm1::BtnQueryClick);
    connect(Button19, &QPushButton::clicked, this, &TForm1::Button19Click);
    connect(Button18, &QPushButton::clicked, this, &TForm1::Button18Click);

    model_ = new RecordTableModel(context_, this);
    GridBill = makeRecordGrid(*model_, Panel3);
    GridBill->installEventFilter(this);

    suggestionBar_ = new TypeSuggestionBar(Panel3);
    connect(suggestionBar_, &TypeSuggestionBar::visibilityChanged, this, &TForm1::layoutPanel);
    connect(suggestionBar_, &TypeSuggestionBar::reopenAs, this, &TForm1::reopenAs);

    Label1 = new QLabel(Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The buttons and the list on the page lie over the panel.
    CB_CdrFileType->raise();
    BtnQuery->raise();
    Button18->raise();
    // Each call continues from the widget where the one before ended, so the order of these four
    // lines matters.
    setTabOrder(CB_CdrFileType, BtnQuery);
    setTabOrder(BtnQuery, Button19);
    setTabOrder(Button19, Button18);
    setTabOrder(Button18, GridBill);

    TabSheet2->installEventFilter(this);
    Panel3->installEventFilter(this);

    // The drop-down shows every entry text whole; the list itself keeps its size.
    int widest = CB_CdrFileType->width();
    // Starts from the list's own width, so the drop-down never gets narrower than the list; 32
    // pixels are added to each text's width.
    for (int i = 0; i < CB_CdrFileType->count(); ++i) {
        widest = std::max(
            widest,
            CB_CdrFileType->fontMetrics().horizontalAdvance(CB_CdrFileType->itemText(i)) + 32);
    }
    CB_CdrFileType->view()->setMinimumWidth(widest);

    findBar_ = new FindBar(Panel3);
    // A child that is not hidden explicitly would appear together with the window.
    findBar_->hide();
    inspector_ = new RecordInspector(Panel3);
    inspector_->hide();
    connect(inspector_, &RecordInspector::layoutChanged, this, &TForm1::layoutGrid);
    connect(inspector_, &RecordInspector::closed, this, [this] {
        layoutGrid();
        GridBill->setFocus();
        updateCommands();
    });
    // Comes after the grid, model, find bar and inspector, which it takes by reference.
    workbench_ = new GridWorkbench(*this, *GridBill, *model_, *findBar_, *inspector_);
    connect(workbench_, &GridWorkbench::viewChanged, this, &TForm1::updateCommands);
    // These two connections belong to the selection model the grid has now. Setting another model
    // on the grid would give it a new one, and they would have to be made again.
    connect(GridBill->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::updateCommands);
    connect(GridBill->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm1::showPlace);

    // The menu bar, the toolbar and the status bar go around the page; the page and what it
    // holds stay as they are.
    statusBar_ = new ViewerStatusBar(*jobs_, this);
    menus_ = new ViewerMenus(*this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    fill->setMenuBar(menus_->menuBar());
    fill->addWidget(menus_->toolBar());
    // The stretch of 1 gives the page the height that the bars leave over.
    fill->addWidget(PageControl1, 1);
    fill->addWidget(statusBar_);
    updateCommands();
}

// Resizing the panel sends it a resize event of its own, which eventFilter turns into layoutPanel;
// nothing else needs to be called here.
void TForm1::layoutPage() {
    Panel3->setGeometry(0, 0, TabSheet2->width(), TabSheet2->height());
}

void TForm1::layoutPanel() {
    layoutGrid();
    const int width = Panel3->width();
    // A panel 900 wide gives the find bar 900 - 490 - 7 = 403 pixels; below 497 the width stays at
    // 0 instead of going negative.
    findBar_->setGeometry(kFindBarLeft, kFindBarTop,
                          std::max(0, width - kFindBarLeft - kGridRightMargin), kFindBarHeight);
    // The label stays inside the panel's frame. QRect::bottom is the last row inside, hence the +
    // 1: with a bottom of 498 the label starts at 481 and its 18 rows end at 498.
    const QRect inside = Panel3->contentsRect();
    Label1->setGeometry(inside.left(), inside.bottom() + 1 - kStatusHeight, inside.width(),
                        kStatusHeight);
}

// Shares the panel among suggestion bar, grid and inspector. A panel of 900 by 550 gives the grid
// 885 by 476 at 8, 48; with the suggestion bar shown, the grid starts at 76 and is 448 high.
void TForm1::layoutGrid() {
    const int width = Panel3->width();
    int gridWidth = std::max(0, width - kGridLeft - kGridRightMargin);
    int top = kGridTop;
    // isVisibleTo tells whether the bar is shown within the panel, even while the window itself is
    // not yet on the screen.
    if (suggestionBar_ && suggestionBar_->isVisibleTo(Panel3)) {
        suggestionBar_->setGeometry(kGridLeft, kGridTop, gridWidth, kSuggestionHeight);
        top += kSuggestionHeight + 2;
    }
    const int height = std::max(0, Panel3->height() - top - kGridBottomMargin);
    if (inspector_ && inspector_->isVisible()) {
        const int inspectorWidth = inspector_->preferredWidth(gridWidth);
        // The inspector takes its width from the grid's right side: if it wants 300 of 885, the
        // grid keeps 585 and the inspector starts at 593.
        gridWidth = std::max(0, gridWidth - inspectorWidth);
        inspector_->setGeometry(kGridLeft + gridWidth, top, inspectorWidth, height);
    }
    GridBill->setGeometry(kGridLeft, top, gridWidth, height);
}

void TForm1::setLastFolder(const QString& folder) {
    lastFolder_ = folder;
    rememberFolder(folder);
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
        // Returning true ends the event here; otherwise the table view would also do its own copy,
        // which takes just the current cell.
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centres the window on its first showing only, so that a window hidden and shown again stays
    // where the user moved it.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = this->screen()) {
            const QRect desktop = screen->availableGeometry();
            move(desktop.center() - QPoint(width() / 2, height() / 2));
        }
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    workbench_->saveColumns();
    jobs_->drop();
    // drop keeps the save's end callback from running, and that callback is what normally clears
    // the flag.
    saving_ = false;
    QWidget::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Just the first URL counts, here and in dropEvent. Leaving the event unaccepted refuses the
    // drag.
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
    // JobRunner signals that it is no longer busy before this callback runs, so the commands were
    // last updated without the new result. They are updated again after `done`, and workFinished
    // follows once the window shows the result.
    jobs_->run(label, totalBytes, std::move(work), [this, done = std::move(done)] {
        if (done) {
            done();
        }
        updateCommands();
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
