// The Summary window: what the records shown amount to (a filter applies): tiles of the main
// figures, calls per hour (or day) and the durations as charts. A click on a bar filters the
// grid to its hour; "Save report…" writes the report page. The figures are computed off the
// window thread with the window's progress; a new open or filter computes them again.
#pragma once

#include <QWidget>
#include <memory>

#include "analysis/traffic_report.h"

class QChartView;
class QGridLayout;
class QLabel;
class QPushButton;

namespace tallyscope {
class RecordIndex;
}

namespace tallyscope::gui {

class TForm1;

class SummaryWindow : public QWidget {
    Q_OBJECT

  public:
    explicit SummaryWindow(TForm1& window);

    // Computes the figures of the records shown now.
    void refresh();
    // The report shown; nullptr before the first one.
    const TrafficReport* report() const { return report_.get(); }
    // Keeps the grid's records of bucket `bucket` of the calls chart.
    void filterToBucket(std::size_t bucket);
    // Writes the report page; false (with the error shown) when it cannot.
    bool saveTo(const QString& path);

  signals:
    // A report has been computed and shown.
    void shown();

  private:
    void showReport(std::shared_ptr<const TrafficReport> report);
    void saveReport();

    TForm1& window_;
    QGridLayout* tiles_ = nullptr;
    QChartView* calls_ = nullptr;
    QChartView* durations_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* note_ = nullptr;
    std::shared_ptr<const TrafficReport> report_;
    std::weak_ptr<const RecordIndex> reportedIndex_;
};

// Shows the window's Summary window (made on first use) and computes its figures.
void showSummary(TForm1& window);

}  // namespace tallyscope::gui
