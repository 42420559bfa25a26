/*
 * Computes a traffic report over the rows the grid shows and presents it as tiles and two bar
 * charts. refresh captures the index, the rows and the decode context, does the sums in a job of
 * the main window, and the job's completion step hands the result to showReport. The index a
 * report came from is remembered weakly: a bar click is ignored once the grid holds another index,
 * and finished work on a new index starts a new refresh while the window is visible. Saving writes
 * the report already held and computes nothing.
 */
#include "gui/summary_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cstdio>

#include "analysis/report_rows.h"
#include "export/output.h"
#include "export/report_table.h"
#include "export/report_writers.h"
#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_dialogs.h"
#include "query/condition.h"
#include "reader/file_error.h"

namespace tallyscope::gui {
namespace {

// Hours make a readable chart for a week; a longer span is shown by day.
constexpr std::size_t kMostHourBars = 7 * 24;

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString isoText(LocalSeconds seconds) {
    return QString::fromStdString(isoDateTime(seconds));
}

// A chart view releases its chart when given another: the old one is deleted here.
void replaceChart(QChartView& view, QChart* chart) {
    QChart* old = view.chart();
    view.setChart(chart);
    delete old;
}

QChartView* makeChartView(QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// A bar chart of one or two series over the labels.
QChart* barChart(const QString& title, const QStringList& labels,
                 const std::vector<std::pair<QString, std::vector<double>>>& series,
                 QBarSeries*& bars) {
    // The chart has no owner yet: the caller must give it to a view, which takes it over. The
    // series, its sets and the axes hang below the chart and are deleted with it, so `bars` is
    // valid only as long as the chart is.
    auto* chart = new QChart();
    chart->setTitle(title);
    bars = new QBarSeries(chart);
    // Starting at 1 keeps the value axis from collapsing to 0..0 when the values are all zero or
    // there are none.
    double top = 1;
    for (const auto& [name, values] : series) {
        auto* set = new QBarSet(name, bars);
        for (double value : values) {
            *set << value;
            top = std::max(top, value);
        }
        bars->append(set);
    }
    // A series can be attached only to axes of the chart it belongs to, so addSeries and each
    // addAxis come before the matching attachAxis.
    chart->addSeries(bars);
    auto* categories = new QBarCategoryAxis(chart);
    categories->append(labels);
    chart->addAxis(categories, Qt::AlignBottom);
    bars->attachAxis(categories);
    auto* values = new QValueAxis(chart);
    values->setRange(0, top);
    values->setLabelFormat("%.0f");
    chart->addAxis(values, Qt::AlignLeft);
    bars->attachAxis(values);
    chart->legend()->setVisible(series.size() > 1);
    return chart;
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent; being a child, it is deleted
// with the main window and can be found there by showSummary.
SummaryWindow::SummaryWindow(TForm1& window) : QWidget(&window, Qt::Window), window_(window) {
    setObjectName("summaryWindow");
    setWindowTitle(tr("Summary"));
    auto* layout = new QVBoxLayout(this);
    note_ = new QLabel(this);
    note_->setObjectName("summaryNote");
    layout->addWidget(note_);
    tiles_ = new QGridLayout();
    layout->addLayout(tiles_);
    calls_ = makeChartView(this);
    calls_->setObjectName("summaryCalls");
    layout->addWidget(calls_, 1);
    durations_ = makeChartView(this);
    durations_->setObjectName("summaryDurations");
    layout->addWidget(durations_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    save_ = new QPushButton(tr("Save report…"), this);
    save_->setObjectName("summarySave");
    // There is nothing to save before the first report; showReport enables the button.
    save_->setEnabled(false);
    connect(save_, &QPushButton::clicked, this, &SummaryWindow::saveReport);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    resize(760, 640);
    // The records shown change with a filter, a sort and a new open.
    connect(&window_.workbench(), &GridWorkbench::viewChanged, this, [this] {
        if (isVisible()) {
            refresh();
        }
    });
    // refresh is itself work run by the main window, so without comparing the indexes one finished
    // run could start the next. An index that has gone locks to nullptr and thus differs from a
    // newly opened one.
    connect(&window_, &TForm1::workFinished, this, [this] {
        if (isVisible() && report_ && reportedIndex_.lock() != window_.gridModel().recordIndex()) {
            refresh();
        }
    });
}

void SummaryWindow::refresh() {
    std::shared_ptr<const RecordIndex> index = window_.gridModel().recordIndex();
    // A request made while the window is busy is dropped, not queued.
    if (!index || window_.isBusy()) {
        return;
    }
    // Both lambdas hold these two boxes: the work fills one of them, and the completion step reads
    // them after refresh has long returned.
    auto result = std::make_shared<std::shared_ptr<const TrafficReport>>();
    auto error = std::make_shared<std::optional<std::string>>();
    window_.runWork(
        tr("Adding up the calls"), index->byteCount(),
        [index, shown = window_.gridModel().shownRows(), context = window_.decodeContext(), result,
         error](WorkProgress& progress) {
            try {
                // Without a list of shown rows every record of the index counts.
                const RowSelection rows =
                    shown ? RowSelection::of(*shown) : RowSelection::all(index->rowCount());
                ReportOptions options;
                options.bucketSeconds = 3600;
                TrafficReport report = reportRows(*index, context, rows, options, &progress);
                // The number of hours is known only after the first pass, so a long span costs a
                // second pass over the rows: 240 hourly buckets exceed 7 * 24 = 168, and the
                // report is made again with buckets of 86400 seconds.
                if (report.all.buckets.size() > kMostHourBars) {
                    options.bucketSeconds = 86400;
                    report = reportRows(*index, context, rows, options, &progress);
                }
                *result = std::make_shared<const TrafficReport>(std::move(report));
            } catch (const Cancelled&) {
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [this, result, error, index] {
            // A cancelled run fills neither box, so nothing happens here and the former report
            // stays on show.
            if (*error) {
                window_.dialogs().showError(this, QString::fromUtf8((*error)->c_str()));
            } else if (*result) {
                // Set before showReport, which ends with the shown() signal: whoever answers it
                // finds the report and its index matching.
                reportedIndex_ = index;
                showReport(*result);
            }
        });
}

void SummaryWindow::showReport(std::shared_ptr<const TrafficReport> report) {
    // The member keeps the report alive for later clicks and saves; the references below point
    // into it.
    report_ = std::move(report);
    const TrafficReport& r = *report_;
    const TrafficFigures& total = r.all.total;
    // `to` is read without a test of its own, so a report that sets `from` must set `to` as well.
    note_->setText(r.from ? tr("%1 to %2").arg(isoText(*r.from), isoText(*r.to))
                          : tr("No call has a start time."));
    // takeAt hands over the layout item, but the item does not own its label, so both are deleted.
    // This clears the tiles of the previous report.
    while (QLayoutItem* item = tiles_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Figures that may be missing show "-" in place of a number, so the tiles keep their number
    // and their places.
    const std::vector<std::pair<QString, QString>> tiles = {
        {QString::number(total.attempts), tr("attempts")},
        {QString::number(total.answered), tr("answered")},
        {total.asrPercent ? fixed(*total.asrPercent, 1) + " %" : "-", tr("ASR")},
        {fixed(total.answeredMinutes, 1), tr("answered minutes")},
        {total.acdSeconds ? fixed(*total.acdSeconds, 1) + " s" : "-", tr("ACD")},
        {fixed(total.erlangs, 3) + " E", tr("carried traffic")},
        {QString::number(total.peakCalls),
         total.peakAt ? tr("peak calls, %1").arg(isoText(*total.peakAt)) : tr("peak calls")},
        {r.all.busyHour ? fixed(r.all.busyHourErlangs, 3) + " E" : "-",
         r.all.busyHour ? tr("busy hour %1").arg(isoText(*r.all.busyHour).left(16))
                        : tr("busy hour")},
    };
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // The label text is HTML, hence the escaping of both parts.
        auto* tile =
            new QLabel(QStringLiteral("<b style='font-size:16pt'>%1</b><br>%2")
                           .arg(tiles[i].first.toHtmlEscaped(), tiles[i].second.toHtmlEscaped()),
                       this);
        tile->setObjectName(QStringLiteral("summaryTile%1").arg(i));
        tile->setFrameShape(QFrame::StyledPanel);
        tile->setMargin(6);
        // Four tiles to a row: tile 5 lands in row 5 / 4 = 1, column 5 % 4 = 1.
        tiles_->addWidget(tile, static_cast<int>(i / 4), static_cast<int>(i % 4));
    }

    QStringList labels;
    std::vector<double> attempts, answered;
    for (std::size_t i = 0; i < r.all.buckets.size(); ++i) {
        const std::string iso = isoDateTime(r.bucketStart(i));
        labels << QString::fromStdString(r.bucketSeconds >= 86400 ? iso.substr(5, 5)
                                                                  : iso.substr(11, 2));
        attempts.push_back(static_cast<double>(r.all.buckets[i].attempts));
        answered.push_back(static_cast<double>(r.all.buckets[i].answered));
    }
    QBarSeries* bars = nullptr;
    replaceChart(*calls_,
                 barChart(r.bucketSeconds >= 86400 ? tr("Calls per day") : tr("Calls per hour"),
                          labels, {{tr("attempts"), attempts}, {tr("answered"), answered}}, bars));
    // Each set holds one value per bucket in bucket order, so the index of the clicked bar is the
    // bucket's index. The series is new with each report, and the old connection went with the old
    // chart, so clicks are not handled twice.
    connect(bars, &QBarSeries::clicked, this,
            [this](int index, QBarSet*) { filterToBucket(static_cast<std::size_t>(index)); });

    QStringList bins;
    std::vector<double> calls;
    // The report's histogram must have an entry for each of the kDurationBinCount bins, as it is
    // indexed without a check.
    for (std::size_t bin = 0; bin < kDurationBinCount; ++bin) {
        bins << QString::fromUtf8(durationBinLabel(bin).data(),
                                  static_cast<int>(durationBinLabel(bin).size()));
        calls.push_back(static_cast<double>(total.histogram[bin]));
    }
    QBarSeries* histogram = nullptr;
    replaceChart(*durations_, barChart(tr("Durations"), bins, {{tr("calls"), calls}}, histogram));
    save_->setEnabled(true);
    emit shown();
}

void SummaryWindow::filterToBucket(std::size_t bucket) {
    // Bucket numbers mean something only for the index they were counted from; after a new open
    // the same number could stand for another time.
    if (!report_ || bucket >= report_->all.buckets.size() ||
        reportedIndex_.lock() != window_.gridModel().recordIndex() || window_.isBusy()) {
        return;
    }
    const CatalogueEntry& entry = window_.gridModel().recordIndex()->entry();
    const LocalSeconds from = report_->bucketStart(bucket);
    // The range is half open: for the hour from 10:00:00 a call at 10:59:59 is kept, and one at
    // 11:00:00 belongs to the next bucket.
    const LocalSeconds to = from + report_->bucketSeconds;
    // The start as the grid writes times: "2025-03-01 10:00:00".
    const auto text = [](LocalSeconds seconds) {
        std::string iso = isoDateTime(seconds);
        // Position 10 is the separator after the ten characters of the date, as in
        // "2025-03-01T10:00:00".
        iso[10] = ' ';
        return iso;
    };
    try {
        // Both conditions are parsed before filterBy is called, so a parse error leaves the grid's
        // filter alone and ends in the dialog below.
        window_.workbench().filterBy({parseCondition(entry, "@start>=" + text(from)),
                                      parseCondition(entry, "@start<" + text(to))});
    } catch (const std::exception& e) {
        window_.dialogs().showError(this, QString::fromUtf8(e.what()));
    }
}

bool SummaryWindow::saveTo(const QString& path) {
    if (!report_) {
        return false;
    }
    try {
        const std::string name = path.toStdString();
        FileOutput out(name);
        std::string source;
        // The index may have been released since the report was made; the page is then written
        // with an empty source.
        if (auto index = reportedIndex_.lock()) {
            for (const IndexedFile& file : index->files()) {
                source += (source.empty() ? "" : ", ") + file.path;
            }
        }
        writeReportHtml(*report_, source, out);
        // commit comes after the whole page is written, so an exception on the way skips it.
        out.commit();
        return true;
    } catch (const std::exception& e) {
        window_.dialogs().showError(this, QString::fromUtf8(e.what()));
        return false;
    }
}

void SummaryWindow::saveReport() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save report"), "report.html",
                                                      tr("Web page (*.html)"));
    // The path is empty when the file dialog was cancelled. The result of saveTo can be ignored,
    // as it shows its own errors.
    if (!path.isEmpty()) {
        saveTo(path);
    }
}

void showSummary(TForm1& window) {
    // The name must match the object name set in the constructor, or each call would make another
    // window.
    auto* summary = window.findChild<SummaryWindow*>("summaryWindow");
    if (summary == nullptr) {
        summary = new SummaryWindow(window);
    }
    summary->show();
    summary->raise();
    summary->refresh();
}

}  // namespace tallyscope::gui
