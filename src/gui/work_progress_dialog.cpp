/*
 * Drives a window-modal progress dialog from a timer. follow() sets the range, restarts the clock
 * and starts the timer; each update() reads the job's progress and shows the dialog once the job
 * has run long enough. The timer runs on until stop(), so each follow() needs one when the job
 * ends.
 */
#include "gui/work_progress_dialog.h"

#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "gui/background_jobs.h"

namespace tallyscope::gui {
namespace {

constexpr int kSteps = 1000;
constexpr int kPollMs = 100;

}  // namespace

WorkProgressDialog::WorkProgressDialog(BackgroundJobs& jobs, QWidget* owner)
    : QObject(owner), jobs_(jobs) {
    dialog_ = new QProgressDialog(owner);
    dialog_->setWindowTitle(owner->windowTitle());
    dialog_->setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide itself on reaching its maximum, while the job may
    // still be finishing; stop() alone ends it.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(INT_MAX);  // shown by update(), not by setValue
    dialog_->setRange(0, kSteps);
    dialog_->reset();
    dialog_->hide();
    connect(dialog_, &QProgressDialog::canceled, this, [this] { jobs_.cancel(); });
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &WorkProgressDialog::update);
}

void WorkProgressDialog::follow(const QString& label, std::uint64_t totalBytes) {
    totalBytes_ = totalBytes;
    dialog_->setLabelText(label);
    dialog_->setRange(0, totalBytes > 0 ? kSteps : 0);
    dialog_->setValue(0);
    clock_.start();
    timer_->start();
}

void WorkProgressDialog::stop() {
    timer_->stop();
    dialog_->reset();
    dialog_->hide();
}

void WorkProgressDialog::update() {
    const WorkProgress* progress = jobs_.progress();
    if (!progress) {
        return;
    }
    if (totalBytes_ > 0) {
        // The cap keeps the value at kSteps or below: 256 of 1024 bytes gives 250.
        const std::uint64_t done = std::min(progress->bytes(), totalBytes_);
        dialog_->setValue(static_cast<int>(done * kSteps / totalBytes_));
    }
    // Cancel hides the dialog at once; without the cancelled() test the next tick would show it
    // again while the job winds down.
    if (!dialog_->isVisible() && !progress->cancelled() && clock_.elapsed() >= kDelayMs) {
        dialog_->show();
    }
}

}  // namespace tallyscope::gui
