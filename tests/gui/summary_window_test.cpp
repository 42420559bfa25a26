// The Summary window through the real viewer: the View menu's command computes the figures
// of the records shown, a filter computes them again, a bar filters the grid to its hour and
// "Save report…" writes the page.
#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <algorithm>

#include "analysis/report_rows.h"
#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/summary_window.h"
#include "query/condition.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"
#include "viewer_harness.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

// Opens a file of 60 records in a real viewer window, brings up the Summary window and checks its
// figures against other sources: the core's own report over the same file, the grid's row count
// and the saved page. init() makes the window and the file anew for each test, and `path` lets the
// helpers read that file again without the viewer. The figures are computed while the event loop
// runs, so a test first waits for a report to exist and then for the viewer to be idle before it
// reads numbers.
class SummaryWindowTest : public QObject, test::ViewerHarness<test::ScriptedDialogs> {
    Q_OBJECT

  private:
    std::string path;
    static constexpr int kRecords = 60;

    // Null as long as the viewer window has no child of that name, so the command's test checks
    // the pointer before it asks for the report.
    SummaryWindow* summary() { return window->findChild<SummaryWindow*>("summaryWindow"); }
    // The report of these rows as the core makes it, to compare with.
    TrafficReport expected(RowSelection rows) {
        RecordIndex index(test::entry(0));
        index.addFile(path);
        ReportOptions options;
        options.bucketSeconds = 3600;
        TrafficReport report = reportRows(index, DecodeContext{}, rows, options);
        // Hour buckets are kept up to a week, 7 * 24 = 168 of them; with 169 or more the report is
        // made again with buckets of a day.
        if (report.all.buckets.size() > 7 * 24) {
            options.bucketSeconds = 86400;
            report = reportRows(index, DecodeContext{}, rows, options);
        }
        return report;
    }

  private slots:
    void initTestCase() { keepSettingsApart(); }
    void init() {
        // startWindow() also makes `dir`, so it has to come before the file is written there.
        startWindow();
        path = test::writeRecords(*dir, "calls.bill", test::entry(0), kRecords, 3);
        open(path);
        // A failed check in init() makes QtTest skip the test function, so the tests can count on
        // all 60 records being in the grid.
        QCOMPARE(window->gridModel().rowCount(), kRecords);
    }
    void cleanup() { closeWindow(); }

    void theCommandShowsTheFiguresOfTheRecordsShown() {
        auto* action = window->findChild<QAction*>("actionSummary");
        QVERIFY(action != nullptr);
        QVERIFY(action->isEnabled());
        action->trigger();
        // The order inside the condition matters: the window is looked for first, and its report
        // is asked for only once the window is there.
        QTRY_VERIFY(summary() != nullptr && summary()->report() != nullptr);
        QTRY_VERIFY(idle());
        const TrafficReport want = expected(RowSelection::all(kRecords));
        const TrafficReport& got = *summary()->report();
        QCOMPARE(got.all.total.attempts, std::uint64_t{kRecords});
        QCOMPARE(got.all.total.answered, want.all.total.answered);
        QCOMPARE(got.all.total.erlangs, want.all.total.erlangs);
        QCOMPARE(test::namedChild<QLabel>(*summary(), "summaryTile0")->text(),
                 QStringLiteral("<b style='font-size:16pt'>%1</b><br>attempts").arg(kRecords));
        // The calls chart: one bar a bucket for attempts and for answered.
        auto* calls = test::namedChild<QChartView>(*summary(), "summaryCalls");
        auto* bars = qobject_cast<QBarSeries*>(calls->chart()->series().at(0));
        QVERIFY(bars != nullptr);
        QCOMPARE(bars->count(), 2);
        QCOMPARE(bars->barSets().at(0)->count(), static_cast<int>(got.all.buckets.size()));
        // Each bar holds the attempts of one bucket, so together they must give 60 again; a record
        // left out of the chart or drawn twice changes the sum.
        double attempts = 0;
        for (int i = 0; i < bars->barSets().at(0)->count(); ++i) {
            attempts += bars->barSets().at(0)->at(i);
        }
        QCOMPARE(attempts, double(kRecords));

        // A filter leaves fewer records: the figures follow.
        const std::size_t ssid = *findColumn(test::entry(0), "wSSID");
        std::vector<long> values;
        for (const auto& row : test::decodedCells(test::entry(0), {path})) {
            // std::stol throws on a cell that does not start with a number, so this column has to
            // decode to numbers in every record.
            values.push_back(std::stol(row[ssid]));
        }
        std::sort(values.begin(), values.end());
        // The value at place 30 of 60 sorted ones: at most 30 values are smaller, so "less than
        // the median" must leave fewer than all the records.
        const std::string median = std::to_string(values[kRecords / 2]);
        window->workbench().filterBy({Condition{ssid, Match::Less, false, false, median}});
        QTRY_VERIFY(idle());
        const int shown = window->gridModel().rowCount();
        QVERIFY(shown < kRecords);
        // The report is fetched again on each try, because `got` was taken before the filter and
        // the new figures may come later than the grid's rows.
        QTRY_COMPARE(summary()->report()->all.total.attempts, std::uint64_t(shown));
        QTRY_VERIFY(idle());
    }

    void aBarFiltersTheGridToItsBucket() {
        showSummary(*window);
        QTRY_VERIFY(summary()->report() != nullptr);
        QTRY_VERIFY(idle());
        const TrafficReport& report = *summary()->report();
        // Finds the fullest bucket; the strict comparison keeps the first of equals, so attempts
        // of 4, 9, 9 give index 1.
        std::size_t busiest = 0;
        for (std::size_t i = 0; i < report.all.buckets.size(); ++i) {
            if (report.all.buckets[i].attempts > report.all.buckets[busiest].attempts) {
                busiest = i;
            }
        }
        // The count is copied out before the filter is set, since the filter has the report behind
        // `report` computed again.
        const std::uint64_t inBucket = report.all.buckets[busiest].attempts;
        QVERIFY(inBucket > 0);
        summary()->filterToBucket(busiest);
        QTRY_VERIFY(idle());
        QCOMPARE(std::uint64_t(window->gridModel().rowCount()), inBucket);
    }

    void saveWritesTheReportPage() {
        showSummary(*window);
        QTRY_VERIFY(summary()->report() != nullptr);
        QTRY_VERIFY(idle());
        const std::string page = dir->file("report.html");
        QVERIFY(summary()->saveTo(qs(page)));
        const std::string html = test::readFile(page);
        // rfind with position 0 can match only at the very start, so the page must begin with the
        // doctype and not merely contain it.
        QVERIFY(html.rfind("<!DOCTYPE html>", 0) == 0);
        QVERIFY(html.find("<svg") != std::string::npos);
        QVERIFY(html.find("calls.bill") != std::string::npos);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the .moc file has to be included after it for
// its slots to be found.
QTEST_MAIN(SummaryWindowTest)
#include "summary_window_test.moc"
