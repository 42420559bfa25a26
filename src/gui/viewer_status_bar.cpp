/*
 * Builds the bar's widgets once and afterwards changes only their text, values and visibility.
 * Counts, place and type are pushed in by callers, while the job part follows the runner: its
 * busyChanged signal shows or hides the job widgets and starts or stops a timer, whose ticks read
 * the runner's byte counts into the bar. The runner is held by reference and must outlive the bar.
 */
#include "gui/viewer_status_bar.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include "gui/job_runner.h"

namespace tallyscope::gui {
namespace {

constexpr int kProgressEveryMs = 100;

QLabel* part(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Left to itself a QLabel guesses whether its text is rich text; plain text shows characters
    // such as < as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

ViewerStatusBar::ViewerStatusBar(JobRunner& jobs, QWidget* parent)
    : QStatusBar(parent), jobs_(jobs) {
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(false);
    counts_ = part("statusCounts", this);
    place_ = part("statusPlace", this);
    type_ = part("statusType", this);
    order_ = part("statusByteOrder", this);
    job_ = part("statusJob", this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("statusProgress"));
    bar_->setMaximumWidth(140);
    bar_->setMaximumHeight(14);
    bar_->setTextVisible(false);
    cancel_ = new QToolButton(this);
    cancel_->setObjectName(QStringLiteral("statusCancel"));
    cancel_->setText(tr("Cancel"));
    cancel_->setToolTip(tr("Stop the work in progress"));
    connect(cancel_, &QToolButton::clicked, &jobs_, &JobRunner::cancel);
    addWidget(counts_);
    // Only the place label has a stretch factor, so it takes the spare width and the permanent
    // widgets stay at the right.
    addWidget(place_, 1);
    addPermanentWidget(job_);
    addPermanentWidget(bar_);
    addPermanentWidget(cancel_);
    addPermanentWidget(type_);
    addPermanentWidget(order_);
    timer_ = new QTimer(this);
    timer_->setInterval(kProgressEveryMs);
    connect(timer_, &QTimer::timeout, this, &ViewerStatusBar::updateProgress);
    connect(&jobs_, &JobRunner::busyChanged, this, &ViewerStatusBar::followJob);
    // Sets the idle look, with label, bar and Cancel hidden, until the first busyChanged arrives.
    followJob(false);
}

void ViewerStatusBar::showCounts(std::uint64_t shown, std::uint64_t total, bool filtered) {
    counts_->setText(filtered ? tr("%1 of %2 records shown").arg(shown).arg(total)
                              : tr("%1 records").arg(total));
}

void ViewerStatusBar::showPlace(std::optional<std::uint64_t> record,
                                std::optional<std::uint64_t> offset) {
    if (!record) {
        place_->clear();
    } else if (!offset) {
        place_->setText(tr("Record %1").arg(*record));
    } else {
        place_->setText(tr("Record %1, offset %2").arg(*record).arg(*offset));
    }
}

void ViewerStatusBar::showType(const QString& entryText, bool networkOrder) {
    type_->setText(entryText);
    order_->setText(networkOrder ? tr("network byte order") : tr("machine byte order"));
}

void ViewerStatusBar::followJob(bool busy) {
    job_->setVisible(busy);
    bar_->setVisible(busy);
    cancel_->setVisible(busy);
    if (busy) {
        job_->setText(jobs_.label());
        // Done at once, or the bar would show the last job's value until the first tick 100 ms
        // later.
        updateProgress();
        timer_->start();
    } else {
        timer_->stop();
    }
}

void ViewerStatusBar::updateProgress() {
    const std::uint64_t total = jobs_.totalBytes();
    if (total == 0) {
        bar_->setRange(0, 0);  // a busy bar
        return;
    }
    bar_->setRange(0, 1000);
    // Scaled to thousandths because the bar counts in int and a byte count may not fit: 300 of
    // 1200 bytes gives 250. The cap at total keeps the value within the range.
    bar_->setValue(
        static_cast<int>(std::min<std::uint64_t>(jobs_.bytesDone(), total) * 1000 / total));
}

}  // namespace tallyscope::gui
