/*
 * Couples one BackgroundJobs with one progress dialog so that label, byte total, dialog and busy
 * signal change together. run sets them as the work starts; the job's end or drop clears them.
 */
#include "gui/job_runner.h"

#include <QWidget>

#include "gui/work_progress_dialog.h"

namespace tallyscope::gui {

JobRunner::JobRunner(QWidget* owner)
    : QObject(owner),
      jobs_(std::make_unique<BackgroundJobs>()),
      dialog_(new WorkProgressDialog(*jobs_, owner)) {}

JobRunner::~JobRunner() {
    jobs_.reset();
}

void JobRunner::run(const QString& label, std::uint64_t totalBytes, BackgroundJobs::Work work,
                    BackgroundJobs::Done done) {
    label_ = label;
    totalBytes_ = totalBytes;
    dialog_->follow(label, totalBytes);
    jobs_->start(std::move(work), [this, done = std::move(done)] {
        // The runner is idle again before `done` runs, so `done` reads an empty label and a total
        // of 0.
        dialog_->stop();
        label_.clear();
        totalBytes_ = 0;
        emit busyChanged(false);
        if (done) {
            done();
        }
        emit finished();
    });
    emit busyChanged(true);
}

void JobRunner::cancel() {
    jobs_->cancel();
}

void JobRunner::drop() {
    if (!jobs_->busy()) {
        return;
    }
    // A dropped job never reaches its end callback, so the clean-up is repeated here.
    jobs_->drop();
    dialog_->stop();
    label_.clear();
    totalBytes_ = 0;
    emit busyChanged(false);
}

std::uint64_t JobRunner::bytesDone() const {
    const WorkProgress* progress = jobs_->progress();
    return progress ? progress->bytes() : 0;
}

}  // namespace tallyscope::gui
