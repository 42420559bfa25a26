// Runs the window's background work one job at a time: the progress dialog for long jobs, the
// busy signal that disables the commands, and Cancel.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "gui/background_jobs.h"

class QWidget;

namespace tallyscope::gui {

class WorkProgressDialog;

class JobRunner : public QObject {
    Q_OBJECT

  public:
    explicit JobRunner(QWidget* owner);
    // Waits for the working thread; a result not yet shown is dropped.
    ~JobRunner() override;

    // Runs `work` off the window thread; `done` runs on it afterwards unless the job was
    // dropped. `totalBytes` of 0 shows a busy bar.
    void run(const QString& label, std::uint64_t totalBytes, BackgroundJobs::Work work,
             BackgroundJobs::Done done);
    // Asks the running job to stop; its `done` runs with what it did so far.
    void cancel();
    // Stops the running job and drops its result.
    void drop();

    bool busy() const { return jobs_->busy(); }
    // What the running job does ("Sorting by dwBillID"); empty when idle.
    const QString& label() const { return label_; }
    std::uint64_t totalBytes() const { return totalBytes_; }
    // Bytes the running job has done; 0 when idle.
    std::uint64_t bytesDone() const;
    void setObserver(WorkProgress::Observer observer) { jobs_->setObserver(std::move(observer)); }

  signals:
    void busyChanged(bool busy);
    // A job's `done` has run.
    void finished();

  private:
    std::unique_ptr<BackgroundJobs> jobs_;
    WorkProgressDialog* dialog_ = nullptr;
    QString label_;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace tallyscope::gui
