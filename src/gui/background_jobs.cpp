#include "gui/background_jobs.h"

namespace tallyscope::gui {

BackgroundJobs::BackgroundJobs(QObject* parent) : QObject(parent), thread_([this] { runJobs(); }) {}

BackgroundJobs::~BackgroundJobs() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    if (progress_) {
        progress_->cancel();
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundJobs::start(Work work, Done done) {
    if (progress_) {
        progress_->cancel();
    }
    progress_ = std::make_shared<WorkProgress>(observer_);
    done_ = std::move(done);
    ++generation_;
    {
        const std::lock_guard lock(mutex_);
        pending_ = Job{generation_, std::move(work), progress_};  // a job not begun is replaced
    }
    wake_.notify_one();
}

void BackgroundJobs::cancel() {
    if (progress_) {
        progress_->cancel();
    }
}

void BackgroundJobs::drop() {
    cancel();
    {
        const std::lock_guard lock(mutex_);
        pending_.reset();
    }
    ++generation_;
    progress_.reset();
    done_ = nullptr;
}

void BackgroundJobs::runJobs() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (stopping_) {
            return;
        }
        Job job = std::move(*pending_);
        pending_.reset();
        lock.unlock();
        try {
            job.work(*job.progress);
        } catch (...) {
            // a job reports its own failures; one that escapes must not end the thread
        }
        // Queued to this object: dropped by Qt when the object is gone by then.
        QMetaObject::invokeMethod(
            this, [this, generation = job.generation] { finish(generation); },
            Qt::QueuedConnection);
        job = Job{};  // what the job holds is released here, off the window thread
        lock.lock();
    }
}

void BackgroundJobs::finish(std::uint64_t generation) {
    if (generation != generation_) {
        return;  // the job was replaced or dropped
    }
    progress_.reset();
    const Done done = std::move(done_);
    done_ = nullptr;
    if (done) {
        done();
    }
    emit finished();
}

}  // namespace tallyscope::gui
