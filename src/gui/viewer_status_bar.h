// The status bar below the page: records shown of the total, where the selected record lies,
// the type and byte order, and while background work runs, what it does with Cancel.
#pragma once

#include <QStatusBar>
#include <cstdint>
#include <optional>

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace tallyscope::gui {

class JobRunner;

class ViewerStatusBar : public QStatusBar {
    Q_OBJECT

  public:
    ViewerStatusBar(JobRunner& jobs, QWidget* parent = nullptr);

    // "40 records", or "12 of 40 records shown" while a filter is on.
    void showCounts(std::uint64_t shown, std::uint64_t total, bool filtered);
    // "Record 5, offset 2300"; nothing when no record is selected or its place is unknown.
    void showPlace(std::optional<std::uint64_t> record, std::optional<std::uint64_t> offset);
    void showType(const QString& entryText, bool networkOrder);

  private:
    void followJob(bool busy);
    void updateProgress();

    JobRunner& jobs_;
    QLabel* counts_ = nullptr;
    QLabel* place_ = nullptr;
    QLabel* type_ = nullptr;
    QLabel* order_ = nullptr;
    QLabel* job_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QToolButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace tallyscope::gui
