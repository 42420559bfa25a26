// Work that runs off the window thread, one job at a time.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "reader/progress.h"

namespace tallyscope::gui {

// Progress of one job: bytes done so far and a cancel flag.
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

// One working thread that runs the latest job it is given. Starting a job cancels the one
// before; each job carries a generation number, so that the end of a replaced job, which may
// arrive after the new one started, is dropped instead of shown. A job must own (or share) what
// it reads: the window may replace its data while the job runs.
class BackgroundJobs : public QObject {
    Q_OBJECT

  public:
    using Work = std::function<void(WorkProgress&)>;
    using Done = std::function<void()>;

    explicit BackgroundJobs(QObject* parent = nullptr);
    // Cancels the job and waits for the thread; a result not yet shown is dropped.
    ~BackgroundJobs() override;

    // Runs `work` on the working thread once the job before it has stopped; `done` then runs on
    // the window thread, unless another job was started in between.
    void start(Work work, Done done);
    // Asks the job to stop; its `done` still runs, with whatever it did so far.
    void cancel();
    // Cancels the job and drops its result: its `done` never runs.
    void drop();

    bool busy() const { return progress_ != nullptr; }
    // The running job's progress; nullptr when idle.
    const WorkProgress* progress() const { return progress_.get(); }
    std::uint64_t generation() const { return generation_; }

    // Called on the working thread at every progress step of the jobs started after this.
    void setObserver(WorkProgress::Observer observer) { observer_ = std::move(observer); }

  signals:
    // A job's `done` has run.
    void finished();

  private:
    struct Job {
        std::uint64_t generation = 0;
        Work work;
        std::shared_ptr<WorkProgress> progress;
    };

    void runJobs();
    void finish(std::uint64_t generation);

    std::uint64_t generation_ = 0;  // of the latest job; window thread only
    Done done_;
    std::shared_ptr<WorkProgress> progress_;
    WorkProgress::Observer observer_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> pending_;  // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
    std::thread thread_;
};

}  // namespace tallyscope::gui
