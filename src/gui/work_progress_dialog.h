// The progress dialog of background work: shown only when the work takes a while.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>

class QProgressDialog;
class QTimer;
class QWidget;

namespace tallyscope::gui {

class BackgroundJobs;

class WorkProgressDialog : public QObject {
    Q_OBJECT

  public:
    // The dialog appears when work takes longer than this.
    static constexpr int kDelayMs = 500;

    // Shows the progress of `jobs` over `owner`; its Cancel button cancels the running job.
    WorkProgressDialog(BackgroundJobs& jobs, QWidget* owner);

    // Follows the job just started; `totalBytes` of 0 shows a busy bar.
    void follow(const QString& label, std::uint64_t totalBytes);
    void stop();

  private:
    void update();

    BackgroundJobs& jobs_;
    QProgressDialog* dialog_ = nullptr;
    QTimer* timer_ = nullptr;
    QElapsedTimer clock_;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace tallyscope::gui
