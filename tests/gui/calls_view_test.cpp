// What the grid says of its columns: the notes of the layout in the titles' tooltips, and the
// Calls view of the open files, driven through the real window.
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "export/call_rows.h"
#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_menus.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"
#include "viewer_harness.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

namespace {

// The cells of each line of a CSV text, quotes undone.
std::vector<std::vector<std::string>> csvLines(const std::string& text) {
    // There is always a line under construction at the back: a line end closes its last cell and
    // opens the next line. The text must end with a line end, since the last, empty line is
    // removed at the end. For example a,"b""c" gives the cells a and b"c.
    std::vector<std::vector<std::string>> lines(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first of the two
            // would end the cell. The extra step skips its partner.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            lines.back().push_back(std::move(cell));
            // A moved-from string has no specified contents, so it is cleared before it is used
            // for the next cell.
            cell.clear();
        } else if (c == '\n') {
            lines.back().push_back(std::move(cell));
            cell.clear();
            lines.emplace_back();
        } else if (c != '\r') {
            cell += c;
        }
    }
    lines.pop_back();  // after the last line end
    return lines;
}

}  // namespace

// Drives the Calls view through the window's own menu actions and compares its cells with what the
// converter's "calls" command prints for the same file. The harness supplies the window, the
// temporary folder, the model and the grid.
class CallsViewTest : public QObject, test::ViewerHarness<test::ScriptedDialogs> {
    Q_OBJECT

  private:
    std::string path;
    static constexpr int kRecords = 20;

    // The result of the search is used without a check, so the title must be one of entry 0's
    // columns. The numbers hold only for the type's own columns, not while the Calls view is
    // shown.
    int columnOf(const char* title) { return static_cast<int>(*findColumn(test::entry(0), title)); }
    QString headerTip(int column) {
        return model().headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
    }

    // The same action turns the view on and off, so a test has to keep count of which state it is
    // in.
    void toggleCalls() {
        QAction* calls = window->menus().action(QStringLiteral("actionCallsView"));
        QVERIFY(calls && calls->isEnabled());
        calls->trigger();
    }

  private slots:
    // Qt Test calls this once before the first test, and init() and cleanup() around each one.
    void initTestCase() { keepSettingsApart(); }
    void init() {
        startWindow();
        // The sample file is written again for every test, so none depends on what another did to
        // it.
        path = test::writeRecords(*dir, "calls.bill", test::entry(0), kRecords, 5);
    }
    void cleanup() { closeWindow(); }

    void aTitlesTooltipSaysWhatTheColumnMeans() {
        open(path);
        // The notes of entry 0's layout; a column without one shows its title alone.
        QCOMPARE(headerTip(columnOf("sdnOpNo")), QString("sdnOpNo\nthe calling number"));
        QCOMPARE(headerTip(columnOf("tAnswerTime")),
                 QString("tAnswerTime\nwhen the call was answered"));
        // This column has no note, so the tooltip is the bare title without a line break.
        QCOMPARE(headerTip(columnOf("wBillVersion")), QString("wBillVersion"));
        // The title itself, asked for without a role, must stay free of the note.
        QCOMPARE(model().headerData(columnOf("sdnOpNo"), Qt::Horizontal).toString(),
                 QString("sdnOpNo"));
    }

    void theCallsViewShowsTheCallsTableOfTheSameRecords() {
        open(path);
        const int chosen = 7;
        // A row other than the first is made current, so that a switch that resets the position
        // would be noticed.
        grid()->setCurrentIndex(model().index(chosen, columnOf("sdnOpNo")));
        // Kept to compare with after the switch back.
        const QString ownCell = model().cellText(chosen, columnOf("sdnOpNo"));
        toggleCalls();
        QVERIFY(model().callsShown());
        QVERIFY(window->menus().action(QStringLiteral("actionCallsView"))->isChecked());
        const std::vector<std::string>& titles = callColumnTitles();
        QCOMPARE(model().columnCount(), static_cast<int>(titles.size()));
        QCOMPARE(model().headerData(3, Qt::Horizontal).toString(), QString("start"));
        QCOMPARE(model().rowCount(), kRecords);
        // The two views have different columns, so only the row can be expected to carry over.
        QCOMPARE(grid()->currentIndex().row(), chosen);
        // The commands on the type's own columns wait; the others stay.
        for (const char* name : {"actionFilter", "actionSort", "actionValueCounts", "actionFind",
                                 "actionSaveRowsShown"}) {
            QVERIFY2(!window->menus().action(QString::fromLatin1(name))->isEnabled(), name);
        }
        QVERIFY(window->menus().action(QStringLiteral("actionSave"))->isEnabled());
        QVERIFY(window->menus().action(QStringLiteral("actionInspector"))->isEnabled());
        // Every cell but the file's name as the converter's calls table gives it.
        const auto converted = test::runCli({"calls", "--type", "0", path});
        QCOMPARE(converted.status, 0);
        const auto lines = csvLines(converted.out);
        // One line of titles comes before the records, so grid row r is line r + 1 from here on.
        QCOMPARE(lines.size(), static_cast<std::size_t>(kRecords + 1));
        QCOMPARE(lines[0], titles);
        for (int row : {0, chosen, kRecords - 1}) {
            // Starts at 1 because column 0, the file's name, is checked on its own below.
            for (std::size_t c = 1; c < titles.size(); ++c) {
                QCOMPARE(model().cellText(row, static_cast<int>(c)),
                         qs(lines[static_cast<std::size_t>(row) + 1][c]));
            }
        }
        // Records are numbered from 1: row 7 shows 8.
        QCOMPARE(model().cellText(chosen, 1), QString::number(chosen + 1));  // record
        QCOMPARE(model().cellText(chosen, 0), qs(path));
        // Two empty cells would compare as equal, so one that must have a value is checked for it.
        QVERIFY(!model().cellText(chosen, 3).isEmpty());  // the sample has a start
        // The type's columns come back, the same record current.
        toggleCalls();
        QVERIFY(!model().callsShown());
        QCOMPARE(model().columnCount(), static_cast<int>(test::entry(0).columnCount()));
        QCOMPARE(grid()->currentIndex().row(), chosen);
        QCOMPARE(model().cellText(chosen, columnOf("sdnOpNo")), ownCell);
        QVERIFY(window->menus().action(QStringLiteral("actionFilter"))->isEnabled());
        QCOMPARE(headerTip(columnOf("sdnOpNo")), QString("sdnOpNo\nthe calling number"));
        // An open shows the type's own columns again.
        toggleCalls();
        // Opened while the Calls view is on, which is the state this part is about.
        open(path);
        QVERIFY(!model().callsShown());
        QCOMPARE(model().columnCount(), static_cast<int>(test::entry(0).columnCount()));
        QCOMPARE(model().cellText(chosen, columnOf("sdnOpNo")), ownCell);
    }

    void everyKindOfFileGivesTheConvertersCalls() {
        // Fixed records with a yearless time (HK), blocks (GB, 02GB), AMA and a text form.
        for (int entry : {6, 8, 13, 16, 19}) {
            const std::string file = test::writeRecords(
                *dir, "entry" + std::to_string(entry) + ".bill", test::entry(entry), 12, 3);
            // The type has to be chosen before the open, since the file is read as the selected
            // entry.
            QVERIFY(window->selectEntry(entry));
            open(file);
            QCOMPARE(model().rowCount(), 12);
            // Column 0 exists in every layout, so this works for all the entries without looking
            // up a title.
            grid()->setCurrentIndex(model().index(5, 0));
            toggleCalls();
            const auto converted = test::runCli({"calls", "--type", std::to_string(entry), file});
            QCOMPARE(converted.status, 0);
            const auto lines = csvLines(converted.out);
            // The line of titles and 12 records.
            QCOMPARE(lines.size(), std::size_t{13});
            for (int row = 0; row < 12; ++row) {
                for (std::size_t c = 1; c < lines[0].size(); ++c) {
                    if (model().cellText(row, static_cast<int>(c)) !=
                        qs(lines[static_cast<std::size_t>(row) + 1][c])) {
                        // The message names the entry, row and column, which a plain comparison
                        // inside three nested loops would not tell.
                        QFAIL(
                            qPrintable(QString("entry %1, row %2, %3: '%4' instead of '%5'")
                                           .arg(entry)
                                           .arg(row)
                                           .arg(qs(lines[0][c]))
                                           .arg(model().cellText(row, static_cast<int>(c)))
                                           .arg(qs(lines[static_cast<std::size_t>(row) + 1][c]))));
                    }
                }
            }
            QCOMPARE(grid()->currentIndex().row(), 5);
            toggleCalls();  // back to the type's columns before the next open
            QCOMPARE(model().columnCount(), static_cast<int>(test::entry(entry).columnCount()));
        }
    }

    void theCallsViewFollowsASortAndMasksTheNumbers() {
        open(path);
        window->workbench().sortBy(static_cast<std::size_t>(columnOf("sdnOpNo")), true);
        // Sorting runs in the background; the row order may be read only once the window is idle.
        QTRY_VERIFY(!window->isBusy());
        QVERIFY(model().shownRows());
        const int row = 3;
        // After the sort a row's place in the grid and its record's place in the file differ. This
        // gives the latter, counted from 0, and must be used wherever the converter's output is
        // looked up.
        const std::uint64_t record = model().recordRow(row);
        grid()->setCurrentIndex(model().index(row, 0));
        window->menus().action(QStringLiteral("actionMaskNumbers"))->trigger();
        QVERIFY(model().numbersMasked());
        toggleCalls();
        QCOMPARE(grid()->currentIndex().row(), row);
        // The number shown is the record's place in the file, not in the sorted grid: if row 3
        // holds record 11, the cell says 12.
        QCOMPARE(model().cellText(row, 1), QString::number(record + 1));
        // keep:4 on the numbers: the calling number's first four digits only.
        const QString calling = model().cellText(row, 7);
        QVERIFY(!calling.isEmpty());
        QVERIFY(calling.contains(QLatin1Char('*')));
        const auto converted = test::runCli({"calls", "--type", "0", path});
        const auto lines = csvLines(converted.out);
        // The converter ran without sorting or masking, so its line is found by record, and column
        // 7 holds the whole number.
        const std::string plain = lines[static_cast<std::size_t>(record) + 1][7];
        QCOMPARE(calling.left(4), qs(plain.substr(0, 4)));
        // The first four digits agree, so the difference must lie in the masked rest.
        QVERIFY(calling != qs(plain));
    }
};

QTEST_MAIN(CallsViewTest)
#include "calls_view_test.moc"
