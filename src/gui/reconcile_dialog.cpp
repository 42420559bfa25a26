/*
 * Asks how to compare the opened records with another side, runs the comparison as background
 * work, and shows a summary with a detail grid that can be saved. Control starts in
 * reconcileOpenedFiles: the form yields a ReconcileRequest, runReconcile turns it into a
 * ReconcileRun, and the result dialog displays that run. The run is shared and treated as
 * read-only once made, so the dialog, its grid model and the save all work from the same data.
 * Failures in the background work are carried back as text and shown by the window.
 */
#include "gui/reconcile_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "reader/file_error.h"
#include "reader/record_index.h"
#include "reconcile/summary_text.h"

namespace tallyscope::gui {
namespace {

// A string_view need not end in a null character, so the length is passed along.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Uses Qt's file name encoding instead of plain UTF-8, so that the path fits what the platform's
// file calls expect.
std::string toPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

// Widgets are made without a parent; they pass to the dialog when the layouts are installed at the
// end. The buttons' handlers copy `folder`, because they run long after the reference parameter
// may have gone.
ReconcileRequestDialog::ReconcileRequestDialog(const QString& folder, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Reconcile"));
    auto* form = new QFormLayout;
    otherSide_ = new QLineEdit;
    auto* file = new QPushButton(tr("File…"));
    auto* dir = new QPushButton(tr("Folder…"));
    connect(file, &QPushButton::clicked, this, [this, folder] {
        // Both pickers only fill in the line, which can also be typed into; a cancelled picker
        // leaves it alone.
        const QString path = QFileDialog::getOpenFileName(
            this, tr("The other side"), folder,
            tr("Tables of calls (*.csv *.tsv *.jsonl *.ndjson);;All files (*)"));
        if (!path.isEmpty()) {
            otherSide_->setText(path);
        }
    });
    connect(dir, &QPushButton::clicked, this, [this, folder] {
        const QString path = QFileDialog::getExistingDirectory(this, tr("The other side"), folder);
        if (!path.isEmpty()) {
            otherSide_->setText(path);
        }
    });
    auto* pick = new QHBoxLayout;
    pick->addWidget(otherSide_, 1);
    pick->addWidget(file);
    pick->addWidget(dir);
    form->addRow(tr("Other side:"), pick);
    map_ = new QLineEdit;
    map_->setPlaceholderText(tr("start=Call Time,duration=Secs,calling=A,called=B"));
    form->addRow(tr("Its columns:"), map_);
    timeFormat_ = new QLineEdit;
    timeFormat_->setPlaceholderText(tr("ISO 8601, YYYY-MM-DD HH:MM:SS or YYYYMMDDHHMMSS"));
    form->addRow(tr("Its time format:"), timeFormat_);
    prefixes_ = new QLineEdit;
    prefixes_->setPlaceholderText(tr("+86,0086,0"));
    form->addRow(tr("Prefixes to strip:"), prefixes_);
    autoOffset_ = new QCheckBox(tr("Estimate"));
    autoOffset_->setChecked(true);
    offset_ = new QSpinBox;
    // One day either way, in seconds.
    offset_->setRange(-86400, 86400);
    offset_->setSuffix(tr(" s"));
    // Set by hand because the box was checked before the connection below existed, so no toggled
    // signal has reached this field.
    offset_->setEnabled(false);
    connect(autoOffset_, &QCheckBox::toggled, offset_,
            [this](bool on) { offset_->setEnabled(!on); });
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(autoOffset_);
    offsetRow->addWidget(offset_, 1);
    form->addRow(tr("Its clock offset:"), offsetRow);
    timeTolerance_ = new QSpinBox;
    timeTolerance_->setRange(0, 3600);
    timeTolerance_->setValue(5);
    timeTolerance_->setSuffix(tr(" s"));
    form->addRow(tr("Time tolerance:"), timeTolerance_);
    durationTolerance_ = new QDoubleSpinBox;
    durationTolerance_->setRange(0, 3600);
    // Three decimals give steps of one millisecond, the unit runReconcile compares in.
    durationTolerance_->setDecimals(3);
    durationTolerance_->setValue(1);
    durationTolerance_->setSuffix(tr(" s"));
    form->addRow(tr("Duration tolerance:"), durationTolerance_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Reconcile"));
    // OK with a blank other side keeps the form open and puts the cursor there, so an accepted
    // request names a side. The other fields may stay empty.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (otherSide_->text().trimmed().isEmpty()) {
            otherSide_->setFocus();
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(640, sizeHint().height());
}

// Copies the widgets' values without judging them. The offset is copied even when it is to be
// estimated; runReconcile then ignores it.
ReconcileRequest ReconcileRequestDialog::request() const {
    ReconcileRequest request;
    request.otherSide = otherSide_->text().trimmed();
    request.map = map_->text().trimmed();
    request.prefixes = prefixes_->text().trimmed();
    request.timeFormat = timeFormat_->text().trimmed();
    request.autoOffset = autoOffset_->isChecked();
    request.offsetSeconds = offset_->value();
    request.timeToleranceSeconds = timeTolerance_->value();
    request.durationToleranceSeconds = durationTolerance_->value();
    return request;
}

// Touches no widget, so it can run away from the window's thread. `progress` may be null, in which
// case there is no cancelling.
std::shared_ptr<ReconcileRun> runReconcile(const std::vector<std::string>& leftPaths, int leftEntry,
                                           const ReconcileRequest& request,
                                           const DecodeContext& context, Progress* progress) {
    // One set of prefix rules serves both sides, so that numbers are stripped alike before they
    // are matched.
    const PrefixRules rules = PrefixRules::parse(request.prefixes.toStdString());
    SideSource left;
    left.paths = leftPaths;
    // Only the left side is pinned to record files and to one record type; the right keeps the
    // defaults of SideSource for both.
    left.kind = SideKind::Records;
    left.entries = {leftEntry};
    SideSource right;
    right.paths = {toPath(request.otherSide)};
    // Both sides are decoded with the same byte order and the same day as the window uses.
    for (SideSource* side : {&left, &right}) {
        side->networkOrder = context.networkOrder;
        side->today = context.today;
    }
    right.table.setMap(request.map.toStdString());
    // Left empty, the table keeps its default time format.
    if (!request.timeFormat.isEmpty()) {
        right.table.timeFormat = TimeFormat(request.timeFormat.toStdString());
    }
    ReconcileOptions options;
    options.timeToleranceSeconds = request.timeToleranceSeconds;
    // Rounds because a decimal fraction is seldom exact in binary: 1.005 s times 1000 comes to
    // just under 1005, and a plain cast would give 1004. The form's limit of 3600 s makes
    // 3,600,000 ms, well within 32 bits.
    options.durationToleranceMs =
        static_cast<std::int32_t>(std::llround(request.durationToleranceSeconds * 1000));
    // Left unset, the offset is estimated; an offset of 0 typed by the user is a real value and is
    // passed on.
    if (!request.autoOffset) {
        options.clockOffsetSeconds = request.offsetSeconds;
    }
    auto run = std::make_shared<ReconcileRun>();
    SideReport leftReport, rightReport;
    // The sides are stored in the run itself, as the detail rows are later made from them together
    // with the result.
    run->left.emplace(readSide("left", left, rules, leftReport, progress));
    run->right.emplace(readSide("right", right, rules, rightReport, progress));
    // A cancelled read may have stopped partway, so the run is dropped before anything is
    // compared.
    if (progress && progress->cancelled()) {
        throw Cancelled();
    }
    run->result = reconcile(*run->left, *run->right, options);
    // Left lines come first, then the right ones are appended in their order.
    run->sideLines = describeSide("left", leftReport);
    for (std::string& line : describeSide("right", rightReport)) {
        run->sideLines.push_back(std::move(line));
    }
    return run;
}

// The order of the members matters: run_ is set first, detail_ is built from run_, and rows_ from
// detail_. The parameter is empty after the move, so only run_ may be used. Both sides of the run
// must be present, as runReconcile leaves them.
ReconcileDetailModel::ReconcileDetailModel(std::shared_ptr<const ReconcileRun> run, QObject* parent)
    : QAbstractTableModel(parent),
      run_(std::move(run)),
      detail_{*run_->left, *run_->right, run_->result},
      rows_(listReconcileDetailRows(detail_)) {}

int ReconcileDetailModel::rowCount(const QModelIndex& parent) const {
    // Rows of a table have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReconcileDetailModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kReconcileDetailTitles.size());
}

QVariant ReconcileDetailModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() ||
        static_cast<std::size_t>(index.row()) >= rows_.size()) {
        return {};
    }
    // A view asks cell by cell, so the last row made is kept: drawing row 7 across fills it once,
    // and the first cell of row 8 replaces it. The run and the row list do not change after
    // construction, so the kept row cannot go stale. The initial -1 matches no valid row.
    if (rowMade_ != index.row()) {
        fillReconcileDetailRow(detail_, rows_[static_cast<std::size_t>(index.row())], row_,
                               scratch_);
        rowMade_ = index.row();
    }
    return fromUtf8(row_.cell(static_cast<std::size_t>(index.column())));
}

QVariant ReconcileDetailModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Rows are numbered from 1 for the user: section 0 shows 1.
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    return section < static_cast<int>(kReconcileDetailTitles.size())
               ? fromUtf8(kReconcileDetailTitles[static_cast<std::size_t>(section)])
               : QVariant();
}

ReconcileResultDialog::ReconcileResultDialog(std::shared_ptr<const ReconcileRun> run,
                                             QWidget* parent)
    : QDialog(parent), run_(std::move(run)) {
    setWindowTitle(tr("Reconcile"));
    auto* summary = new QPlainTextEdit;
    summary->setReadOnly(true);
    summary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    summary->setPlainText(fromUtf8(summaryText(run_->result, run_->sideLines)));
    auto* grid = new QTableView;
    // A view does not own its model, so the model is made a child of the grid and goes with it. It
    // holds its own share of the run.
    grid->setModel(new ReconcileDetailModel(run_, grid));
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setObjectName(QStringLiteral("reconcileDetail"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The action role does not close the dialog, so the detail can be saved more than once, in
    // different formats.
    auto* save = buttons->addButton(tr("Save Detail…"), QDialogButtonBox::ActionRole);
    connect(save, &QPushButton::clicked, this, &ReconcileResultDialog::saveDetail);
    // Close carries the reject role, hence the rejected signal.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary, 1);
    layout->addWidget(grid, 2);
    layout->addWidget(buttons);
    resize(1000, 700);
}

void ReconcileResultDialog::saveDetail() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save Detail"), {},
        tr("CSV (*.csv);;XLSX workbook (*.xlsx);;SQLite database (*.sqlite);;JSON Lines "
           "(*.jsonl)"));
    if (path.isEmpty()) {
        return;
    }
    // The format is taken from the file name, not from the filter picked in the dialog. A name
    // that tells none is written as CSV.
    const std::optional<ExportFormat> format = formatOfFileName(toPath(path));
    try {
        writeReconcileDetail({*run_->left, *run_->right, run_->result},
                             format.value_or(ExportFormat::Csv), toPath(path));
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Tallyscope"), fromUtf8(error.what()));
    }
}

std::optional<ReconcileRequest> ViewerDialogs::chooseReconcile(QWidget* parent,
                                                               const QString& folder) {
    ReconcileRequestDialog dialog(folder, parent);
    // Blocks until the form is closed; the request is read while the form still exists.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.request();
}

void ViewerDialogs::showReconcile(QWidget* parent, std::shared_ptr<const ReconcileRun> run) {
    ReconcileResultDialog dialog(std::move(run), parent);
    dialog.exec();
}

void reconcileOpenedFiles(TForm1& window) {
    // Holds a share of the index, so it lives on while the form below runs its own event loop.
    std::shared_ptr<const RecordIndex> index = window.gridModel().recordIndex();
    if (!index || window.isBusy()) {
        return;
    }
    const std::optional<ReconcileRequest> asked =
        window.dialogs().chooseReconcile(&window, QFileInfo(window.lastOpened()).absolutePath());
    if (!asked) {
        return;
    }
    const ReconcileRequest request = *asked;
    // Copied out beforehand, so the work needs neither the index nor the window while it runs.
    std::vector<std::string> paths;
    for (const IndexedFile& file : index->files()) {
        paths.push_back(file.path);
    }
    // Three endings are told apart: a run, an error text, or neither when the user cancelled.
    struct Outcome {
        std::shared_ptr<ReconcileRun> run;
        std::optional<std::string> error;
    };
    // Shared by both functions below: the work fills it and the closing step reads it, whichever
    // is destroyed first.
    auto outcome = std::make_shared<Outcome>();
    window.runWork(
        QObject::tr("Reconciling with %1").arg(request.otherSide), 0,
        [paths, entry = index->entry().index, request, context = window.decodeContext(),
         outcome](WorkProgress& progress) {
            // Exceptions end here and travel as text, since the message has to be shown by the
            // closing step. Cancelled is caught first and leaves the outcome empty.
            try {
                outcome->run = runReconcile(paths, entry, request, context, &progress);
            } catch (const Cancelled&) {
            } catch (const std::exception& error) {
                outcome->error = error.what();
            }
        },
        [&window, outcome] {
            // Dialogs are opened only in this step, not in the work itself. After a cancel neither
            // branch applies and nothing is shown.
            if (outcome->error) {
                window.dialogs().showError(&window, fromUtf8(*outcome->error));
            } else if (outcome->run) {
                window.dialogs().showReconcile(&window, outcome->run);
            }
        });
}

}  // namespace tallyscope::gui
