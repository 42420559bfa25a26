// The viewer's menus, toolbar, status bar and the grid's sizing, driven through the real window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "export/grid_export.h"
#include "export/listed_row_source.h"
#include "gui/find_bar.h"
#include "gui/grid_columns.h"
#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_inspector.h"
#include "gui/record_table_model.h"
#include "gui/sort_header.h"
#include "gui/value_counts_dialog.h"
#include "gui/viewer_commands.h"
#include "gui/viewer_menus.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"
#include "viewer_harness.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

namespace {

// Also answers the sort dialog.
class SortingDialogs : public test::ScriptedDialogs {
  public:
    // Handed out for each sort dialog until a test sets another; unlike the queues of the base
    // class it is not used up. Without a value the dialog counts as cancelled.
    std::optional<std::vector<SortKey>> sort;
    // One flag for each column of the record, true for shown; it stays in force like `sort`.
    std::optional<std::vector<bool>> columns;
    QStringList texts;  // the titles of the reports shown

    std::optional<std::vector<bool>> chooseColumns(QWidget*, const std::vector<QString>&,
                                                   const std::vector<bool>&) override {
        return columns;
    }
    std::optional<std::vector<SortKey>> chooseSort(QWidget*, const std::vector<QString>&,
                                                   const std::vector<SortKey>&,
                                                   std::size_t) override {
        return sort;
    }
    void showText(QWidget*, const QString& title, const QString&) override { texts << title; }
    // Answers no, and puts its title in the same list as the reports, so a test sees one sequence
    // of titles whichever of the two dialogs came up.
    bool confirm(QWidget*, const QString& title, const QString&, const QString&) override {
        texts << title;
        return false;
    }
};

// The title has to exist in the entry, as the optional is dereferenced without a check.
std::size_t column(const CatalogueEntry& entry, const char* title) {
    return *findColumn(entry, title);
}

}  // namespace

// Triggers the viewer's actions and clicks its widgets, then compares the grid, the clipboard and
// the saved files with values worked out from the core's own decoding. init() writes the file and
// decodes it but does not open it, because some tests look at the window before any records are
// there. Actions that start a job are followed by a wait for idle(), since the rows are settled
// only then. The settings folder is made once for the whole class, so what one window stores is
// there for the windows of later tests.
class ViewerMenusTest : public QObject, test::ViewerHarness<SortingDialogs> {
    Q_OBJECT

  private:
    std::string path;
    // Indexed by record and then by column, in file order; a grid row matches the same index only
    // while no sort or filter is in force.
    std::vector<std::vector<std::string>> cells;
    static constexpr int kRecords = 30;

  private slots:
    void initTestCase() { keepSettingsApart(); }
    void init() {
        startWindow();
        path = test::writeRecords(*dir, "calls.bill", test::entry(0), kRecords, 9);
        cells = test::decodedCells(test::entry(0), {path});
    }
    void cleanup() { closeWindow(); }

    void everyCommandIsInAMenuWithItsShortcut() {
        // Takes in the direct items of each top menu; an item inside a submenu is not gathered, so
        // a command moved into one would fail the check below.
        QSet<QAction*> inMenus;
        QStringList menuTitles;
        for (QAction* top : window->menus().menuBar()->actions()) {
            menuTitles << top->text();
            for (QAction* item : top->menu()->actions()) {
                inMenus.insert(item);
            }
        }
        QCOMPARE(menuTitles, QStringList({"F&ile", "&Edit", "&View", "&Tools", "&Help"}));
        for (const ViewerCommand& command : viewerCommands()) {
            QAction* found = action(command.name);
            QVERIFY2(found && inMenus.contains(found), command.name);
        }
        // Open, Save, Find and Copy are given as Qt's standard keys, which follow the platform,
        // while the others are fixed key combinations.
        const std::vector<std::pair<const char*, QKeySequence>> keys{
            {"actionOpenFile", QKeySequence(QKeySequence::Open)},
            {"actionSave", QKeySequence(QKeySequence::Save)},
            {"actionFind", QKeySequence(QKeySequence::Find)},
            {"actionFindNext", QKeySequence(Qt::Key_F3)},
            {"actionFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
            {"actionCopy", QKeySequence(QKeySequence::Copy)},
            {"actionQuit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        };
        for (const auto& [name, key] : keys) {
            QCOMPARE(action(name)->shortcut(), key);
        }
        QStringList onToolbar;
        for (QAction* item : window->menus().toolBar()->actions()) {
            onToolbar << item->objectName();
        }
        // Checks that these are on the toolbar, which may hold more.
        for (const char* name : {"actionOpenFile", "actionSave", "actionFind", "actionFilter",
                                 "actionSort", "actionValueCounts", "actionInspector"}) {
            QVERIFY2(onToolbar.contains(QString::fromLatin1(name)), name);
        }
        // The window's own controls keep their places under the menu bar and toolbar.
        QCOMPARE(grid()->pos(), QPoint(8, 48));
        QCOMPARE(window->size(), QSize(928, 632));
    }

    void commandsAreEnabledAsTheWindowsStateAllows() {
        // Each command's state at start, with records shown, with a cell selected and with a
        // filter and a sort in force.
        struct Row {
            const char* name;
            bool atStart, opened, selected, viewed;
        };
        const std::vector<Row> rows{
            {"actionOpenFile", true, true, true, true},
            {"actionOpenDir", true, true, true, true},
            {"actionSave", false, true, true, true},
            {"actionSaveRowsShown", false, true, true, true},
            {"actionQuit", true, true, true, true},
            {"actionCopy", false, false, true, true},
            {"actionCopyWithTitles", false, false, true, true},
            {"actionFind", false, true, true, true},
            {"actionFindNext", false, true, true, true},
            {"actionSelectAll", false, true, true, true},
            {"actionFilter", false, true, true, true},
            {"actionClearFilter", false, false, false, true},
            {"actionSort", false, true, true, true},
            {"actionClearSort", false, false, false, true},
            {"actionValueCounts", false, true, true, true},
            {"actionColumns", true, true, true, true},
            {"actionInspector", false, true, true, true},
            {"actionRowNumbers", true, true, true, true},
            {"actionDetectType", false, true, true, true},
            {"actionCheckFile", false, true, true, true},
            {"actionLayouts", true, true, true, true},
            {"actionShortcuts", true, true, true, true},
            {"actionAbout", true, true, true, true},
        };
        // The pointer to member picks one column of the table, so the same loop checks all four
        // states; the failure text joins the name and the state, as in "actionCopy at start".
        auto check = [&](bool Row::*state, const char* when) {
            for (const Row& row : rows) {
                QVERIFY2(action(row.name)->isEnabled() == row.*state,
                         qPrintable(QStringLiteral("%1 %2").arg(row.name, when)));
            }
        };
        check(&Row::atStart, "at start");
        open(path);
        check(&Row::opened, "with records");
        // Nothing but the current cell changes between the second and third state, so the copy
        // commands are the only ones that may switch on here.
        grid()->setCurrentIndex(model().index(1, 1));
        check(&Row::selected, "with a cell selected");
        const std::size_t ssid = column(test::entry(0), "wSSID");
        window->workbench().filterBy({Condition{ssid, Match::Empty, true, false, ""}});
        QTRY_VERIFY(idle());
        // The sort starts only after the filter's job has ended; the last state needs both, as
        // Clear Filter and Clear Sort each depend on their own.
        window->workbench().sortBy(ssid, false);
        QTRY_VERIFY(idle());
        // The cell is picked again, so the copy commands do not depend on the earlier selection
        // outliving the change of rows.
        grid()->setCurrentIndex(model().index(1, 1));
        check(&Row::viewed, "filtered and sorted");
        // While a job runs only what does not touch the records can be used.
        std::atomic<bool> held{true};
        // Holds the job at its first progress report, so the busy state lasts as long as the
        // checks need and does not depend on how fast the job is. The observer keeps a reference
        // to `held`, which therefore has to outlive the job.
        window->setProgressObserver([&held](std::uint64_t) {
            while (held.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        window->workbench().clearSort();
        QVERIFY(window->isBusy());
        for (const char* name : {"actionOpenFile", "actionSave", "actionFind", "actionFilter",
                                 "actionClearFilter", "actionDetectType"}) {
            QVERIFY2(!action(name)->isEnabled(), name);
        }
        QVERIFY(action("actionColumns")->isEnabled());
        // isVisibleTo() asks whether the button would show along with the window, so the answer
        // does not depend on the window itself being on screen.
        QVERIFY(child<QWidget>("statusCancel")->isVisibleTo(window.get()));
        // Lets the job go on; until then the wait for idle() could not succeed.
        held = false;
        QTRY_VERIFY(idle());
        QVERIFY(!child<QWidget>("statusCancel")->isVisibleTo(window.get()));
        QVERIFY(action("actionSave")->isEnabled());
    }

    void theCommandsDoWhatTheySay() {
        open(path);
        action("actionFind")->trigger();
        QVERIFY(child<FindBar>("FindBar")->isVisible());
        action("actionRowNumbers")->trigger();
        QVERIFY(grid()->verticalHeader()->isVisible());
        QVERIFY(action("actionRowNumbers")->isChecked());
        action("actionSelectAll")->trigger();
        // Every cell of every record counts, so the expected size is 30 times the number of
        // columns.
        QCOMPARE(grid()->selectionModel()->selectedIndexes().size(),
                 kRecords * model().columnCount());
        // Replaces the selection of everything with two cells of the first record, columns 1 and
        // 2, so the copied text is short enough to spell out.
        grid()->selectionModel()->select(QItemSelection(model().index(0, 1), model().index(0, 2)),
                                         QItemSelectionModel::ClearAndSelect);
        action("actionCopyWithTitles")->trigger();
        // Titles come first; cells are parted by tabs and each line, the last one too, ends in a
        // line feed.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 qs(test::entry(0).titles[1] + "\t" + test::entry(0).titles[2] + "\n" +
                    cells[0][1] + "\t" + cells[0][2] + "\n"));
        grid()->setCurrentIndex(model().index(3, 2));
        action("actionInspector")->trigger();
        QVERIFY(child<QWidget>("RecordInspector")->isVisible());
        QVERIFY(action("actionInspector")->isChecked());
        // The action is a toggle: the first trigger shows the inspector and checks the action, the
        // second hides the inspector again.
        action("actionInspector")->trigger();
        QVERIFY(!child<QWidget>("RecordInspector")->isVisible());
        for (const char* name : {"actionShortcuts", "actionAbout", "actionLayouts"}) {
            action(name)->trigger();
        }
        // These two read the file in a job and show their report at its end, so each is waited
        // for; otherwise the order of the titles compared below would not be certain.
        action("actionCheckFile")->trigger();
        QTRY_VERIFY(idle());
        action("actionDetectType")->trigger();
        QTRY_VERIFY(idle());
        QCOMPARE(dialogs->texts, QStringList({"Keyboard Shortcuts", "About Tallyscope", "Layouts",
                                              "Check File", "Detect Type"}));
        // The status bar tells the records and where the selected one lies.
        QCOMPARE(child<QLabel>("statusCounts")->text(), QStringLiteral("%1 records").arg(kRecords));
        const CatalogueEntry& entry = test::entry(0);
        // The current row is 3, counted from 0, and is told as record 4; its offset is the header
        // plus the three records before it.
        QCOMPARE(
            child<QLabel>("statusPlace")->text(),
            QStringLiteral("Record 4, offset %1").arg(entry.headerSize + 3 * entry.recordSize));
        QCOMPARE(child<QLabel>("statusType")->text(), qs(std::string(entry.text)));
        // Quit closes the window.
        action("actionQuit")->trigger();
        QVERIFY(!window->isVisible());
    }

    void openRecentListsWhatWasOpened() {
        open(path);
        auto* recent = window->findChild<QMenu*>(QStringLiteral("menuOpenRecent"));
        QVERIFY(recent);
        // QMenu sends this signal just before it pops up; emitting it by hand has the list brought
        // up to date without a menu opening on screen.
        emit recent->aboutToShow();
        QVERIFY(!recent->actions().isEmpty());
        // Earlier tests share the settings folder, so their files may be listed too; the one just
        // opened has to come first.
        QCOMPARE(recent->actions().first()->text(), qs(path));
    }

    void aThirteenDigitNumberShowsWholeAfterOpen() {
        // The calling number of the first records: 13 digits, packed low nibble first.
        const CatalogueEntry& entry = test::entry(0);
        const std::size_t calling = column(entry, "sdnOpNo");
        const std::string digits = "8613912345678";
        std::string bytes = test::readFile(path);
        // Only the first five records get the long number; the rest keep their sample values.
        for (std::size_t r = 0; r < 5; ++r) {
            const std::size_t at =
                entry.headerSize + r * entry.recordSize + entry.layout->fields()[calling].offset;
            // The field is cleared first because the digits are ORed in below; bits left from the
            // sample would mix with them.
            for (std::size_t i = 0; i < 32; ++i) {
                bytes[at + i] = 0;
            }
            for (std::size_t i = 0; i < digits.size(); ++i) {
                // A digit 0 is stored as code 10, which sets it apart from the zero nibbles of the
                // cleared field; the other digits stand for themselves.
                const int code = digits[i] == '0' ? 10 : digits[i] - '0';
                // Even places go to the low nibble and odd ones to the high nibble, so "86"
                // becomes 0x68 and "13" becomes 0x31. The thirteenth digit has the seventh byte to
                // itself, 0x08, and its zero high nibble ends the number.
                bytes[at + i / 2] =
                    static_cast<char>(bytes[at + i / 2] | (i % 2 ? code << 4 : code));
            }
        }
        const std::string numbers = dir->write("numbers.bill", bytes);
        open(numbers);
        QCOMPARE(model().cellText(0, static_cast<int>(calling)), qs(digits));
        const int width = grid()->horizontalHeader()->sectionSize(static_cast<int>(calling));
        // The column must be wider than the text by at least 4 pixels in the grid's own font, so
        // the check holds for whatever font the machine has.
        QVERIFY2(width >= grid()->fontMetrics().horizontalAdvance(qs(digits)) + 4,
                 qPrintable(QString::number(width)));
        // Not cut: the cell's text is drawn whole, without the ellipsis.
        const QString shown =
            grid()->fontMetrics().elidedText(qs(digits), Qt::ElideRight, width - 6);
        // elidedText() gives the text back unchanged only if it fits, here into the section's
        // width less 6 pixels.
        QCOMPARE(shown, qs(digits));
        // The user's width holds for the next open, also in the next window.
        grid()->horizontalHeader()->resizeSection(static_cast<int>(calling), 222);
        // The old window goes before the new one is built; openWindow() alone would build the
        // second while the first still existed. closeWindow() is not used, since it would also
        // drop the folder with numbers.bill.
        window.reset();
        openWindow();
        open(numbers);
        // openWindow() has pointed `dialogs` at the new window's dialogs, so these are the errors
        // of the second open only.
        QVERIFY(dialogs->errors.isEmpty());
        QCOMPARE(grid()->horizontalHeader()->sectionSize(static_cast<int>(calling)), 222);
    }

    void aDoubleClickInValueCountsFiltersTheGrid() {
        open(path);
        const std::size_t kind = column(test::entry(0), "bRecType");
        std::map<std::string, int> counted;
        for (const auto& row : cells) {
            ++counted[row[kind]];
        }
        // The steps below click the first two rows of the list, so the sample must hold at least
        // two different values.
        QVERIFY(counted.size() >= 2);
        window->workbench().countValues(kind);
        QTRY_VERIFY(idle());
        auto* dialog = window->findChild<ValueCountsDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("valueCounts"));
        // The texts are read from the list and not worked out, so the filter checks do not depend
        // on how the list is ordered.
        const QString first = table->item(0, 0)->text();
        const QString second = table->item(1, 0)->text();
        // An item view takes its mouse events on the viewport, so the click goes there, to the
        // middle of the row's first cell, and then the filter job is waited for.
        auto doubleClick = [&](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, modifiers,
                               table->visualItemRect(table->item(row, 0)).center());
            QTRY_VERIFY(idle());
        };
        // A multiset leaves the order of the rows out of the comparison but keeps their number, so
        // a missing or repeated row is noticed.
        auto shownValues = [&] {
            std::multiset<QString> shown;
            for (int r = 0; r < model().rowCount(); ++r) {
                shown.insert(model().cellText(r, static_cast<int>(kind)));
            }
            return shown;
        };
        auto expected = [&](const QStringList& values) {
            std::multiset<QString> rows;
            for (const auto& row : cells) {
                if (values.contains(qs(row[kind]))) {
                    rows.insert(qs(row[kind]));
                }
            }
            return rows;
        };
        doubleClick(0, Qt::NoModifier);
        QCOMPARE(shownValues(), expected({first}));
        doubleClick(1, Qt::ShiftModifier);  // or the second value
        QCOMPARE(shownValues(), expected({first, second}));
        doubleClick(0, Qt::ControlModifier);  // and not the first
        // The filter held the first and the second value; taking the first away leaves the second
        // alone.
        QCOMPARE(shownValues(), expected({second}));
        doubleClick(0, Qt::NoModifier);  // only the first again
        QCOMPARE(shownValues(), expected({first}));

        // Saved as CSV: most frequent first, equal counts by value.
        std::vector<std::pair<std::string, int>> byCount(counted.begin(), counted.end());
        // The map hands over the values in ascending order and the stable sort keeps that order
        // among equal counts: a 5, b 9, c 5 comes out as b, a, c.
        std::stable_sort(byCount.begin(), byCount.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string csv = "bRecType,count,share\r\n";
        for (const auto& [value, count] : byCount) {
            // The share is the count out of 30 with two decimals, so 12 records give 40.00%.
            csv += value + "," + std::to_string(count) + "," +
                   QString::number(count * 100.0 / kRecords, 'f', 2).toStdString() + "%\r\n";
        }
        const std::string target = dir->file("counts.csv");
        // saveCsv() returns something that tests false when the file was written and true when it
        // failed, the opposite of a success flag; the save into a folder that does not exist shows
        // the other case.
        QVERIFY(!dialog->saveCsv(qs(target)));
        QCOMPARE(test::readFile(target), csv);
        QVERIFY(dialog->saveCsv(qs(dir->file("no/such/folder/counts.csv"))));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("valueCountsCopy")),
                          Qt::LeftButton);
        // The copy button must give the very text of the saved file, with its \r\n line ends.
        QCOMPARE(QGuiApplication::clipboard()->text(), qs(csv));
        // After another open the list counts records no longer shown: it filters nothing.
        open(path);
        // The list is still there after the second open, and so are its rows; the double click
        // must leave the new records unfiltered.
        doubleClick(0, Qt::NoModifier);
        QVERIFY(window->workbench().conditions().empty());
        QCOMPARE(model().rowCount(), kRecords);
    }

    void aTwoKeySortThenSaveWritesTheRowsInThatOrder() {
        open(path);
        const CatalogueEntry& entry = test::entry(0);
        const std::size_t kind = column(entry, "bRecType");  // few values: many ties
        const std::size_t id = column(entry, "dwBillID");
        // The sort dialog's answer: ascending by the first key, and descending by the second among
        // records that share it.
        dialogs->sort = std::vector<SortKey>{{kind, false}, {id, true}};
        action("actionSort")->trigger();
        QTRY_VERIFY(idle());
        RowList expected(kRecords);
        for (int r = 0; r < kRecords; ++r) {
            expected[r] = static_cast<RowNumber>(r);
        }
        // Works out the order apart from the viewer. The first key is compared as a number, since
        // as text "10" would come before "2"; records equal in both keys keep their file order
        // because the sort is stable.
        std::stable_sort(expected.begin(), expected.end(), [&](RowNumber a, RowNumber b) {
            const long ka = std::stol(cells[a][kind]);
            const long kb = std::stol(cells[b][kind]);
            return ka != kb ? ka < kb : cells[a][id] > cells[b][id];
        });
        for (int r = 0; r < kRecords; ++r) {
            // recordRow() gives the number of the record behind a shown row, so the order itself
            // is compared and not just texts that may repeat.
            QCOMPARE(model().recordRow(r), std::uint64_t{expected[r]});
        }
        auto* titles = qobject_cast<SortHeader*>(grid()->horizontalHeader());
        QVERIFY(titles);
        // The arrow tells the direction and the digit the key's place among the sort keys; a
        // column that is no key has an empty mark.
        QCOMPARE(titles->markText(static_cast<int>(kind)), QStringLiteral("▲1"));
        QCOMPARE(titles->markText(static_cast<int>(id)), QStringLiteral("▼2"));
        QCOMPARE(titles->markText(0), QString());

        const std::string target = dir->file("sorted.csv");
        dialogs->saves << SaveTarget{qs(target), 4};
        action("actionSave")->trigger();
        QTRY_VERIFY(idle());
        // Failures reach the dialogs and not the test, so their texts are checked before the file
        // is read.
        QVERIFY2(dialogs->errors.isEmpty(), qPrintable(dialogs->errors.join("; ")));
        RecordIndex index(entry);
        index.addFile(path);
        // The reference file is made by the core's exporter from the test's own order, so both the
        // viewer's sort and its saving have to agree with it byte for byte.
        ListedRowSource<RowNumber> rows(index, DecodeContext{}, expected, nullptr);
        StringOutput out;
        exportGrid(ExportFormat::Csv, entry.titles, rows, out, target);
        QCOMPARE(test::readFile(target), out.text());
    }

    void shiftClickOnATitleAddsASortKey() {
        open(path);
        const std::size_t kind = column(test::entry(0), "bRecType");
        const std::size_t ssid = column(test::entry(0), "wSSID");
        QHeaderView* titles = grid()->horizontalHeader();
        auto shiftClick = [&](std::size_t c) {
            const int section = static_cast<int>(c);
            // The middle of the title is clicked, away from the edges where a press would take
            // hold of the column's width; the position is relative to the viewport, so scrolling
            // is allowed for.
            const QPoint at(
                titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2, 5);
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
            QTRY_VERIFY(idle());
        };
        // Reduces the sort keys to pairs of column and direction, which can be compared as a
        // whole, order of the keys included.
        auto keys = [&] {
            std::vector<std::pair<std::size_t, bool>> shown;
            for (const SortKey& key : window->workbench().sortKeys()) {
                shown.emplace_back(key.column, key.descending);
            }
            return shown;
        };
        using Keys = std::vector<std::pair<std::size_t, bool>>;
        // With no sort in force, a shift click starts one with this column as the only key,
        // ascending.
        shiftClick(kind);
        QCOMPARE(keys(), Keys({{kind, false}}));
        shiftClick(ssid);
        QCOMPARE(keys(), Keys({{kind, false}, {ssid, false}}));
        shiftClick(ssid);  // again: the other direction
        // A second shift click turns the key round in its place; it neither adds the column again
        // nor moves it to the front.
        QCOMPARE(keys(), Keys({{kind, false}, {ssid, true}}));
        action("actionClearSort")->trigger();
        QTRY_VERIFY(idle());
        QVERIFY(keys().empty());
        // With the sort gone the rows are back in file order, so row 5 shows record 5.
        QCOMPARE(model().recordRow(5), std::uint64_t{5});
    }

    void theInspectorShowsTheDecodedValuesAtTheDefaultSize() {
        open(path);
        const std::size_t calling = column(test::entry(0), "sdnOpNo");  // 32 bytes of digits
        grid()->setCurrentIndex(model().index(2, static_cast<int>(calling)));
        action("actionInspector")->trigger();
        auto* inspector = child<RecordInspector>("RecordInspector");
        auto* fields = child<QTableWidget>("inspectorFields");
        QVERIFY(inspector->isVisible());
        // The window must keep its size with the inspector open, so the room for the inspector
        // comes out of the window's inside.
        QCOMPARE(window->size(), QSize(928, 632));
        constexpr int kText = 5;
        QHeaderView* titles = fields->horizontalHeader();
        // The text column starts, and its first 60 pixels lie, inside the fields' view.
        QVERIFY(titles->sectionViewportPosition(kText) >= 0);
        QVERIFY2(titles->sectionViewportPosition(kText) + 60 <= fields->viewport()->width(),
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(titles->sectionViewportPosition(kText))
                                .arg(fields->viewport()->width())));
        // The inspector has one row for each column of the record, so the column's index is also
        // its row there; the text must match what the core decoded for record 2.
        QCOMPARE(fields->item(static_cast<int>(calling), kText)->text(), qs(cells[2][calling]));
        // The dump goes beside the fields, the inspector widens, and both hold for the next
        // window.
        auto* split = child<QSplitter>("inspectorSplit");
        QCOMPARE(split->orientation(), Qt::Vertical);
        // The width is noted with the dump below the fields, to compare with after the change.
        const int below = inspector->width();
        QTest::mouseClick(child<QToolButton>("inspectorDumpBeside"), Qt::LeftButton);
        QCOMPARE(split->orientation(), Qt::Horizontal);
        QVERIFY(inspector->width() > below);
        // The wider inspector must take its room from the grid and not lie over it.
        QVERIFY(grid()->geometry().right() < inspector->geometry().left());
        window.reset();
        openWindow();
        QCOMPARE(child<QSplitter>("inspectorSplit")->orientation(), Qt::Horizontal);
        // The button toggles, so this puts the dump back below the fields; the settings folder is
        // shared, and windows of later tests would otherwise start with it beside them.
        QTest::mouseClick(child<QToolButton>("inspectorDumpBeside"), Qt::LeftButton);
        QCOMPARE(child<QSplitter>("inspectorSplit")->orientation(), Qt::Vertical);
    }

    void saveRowsShownKeepsToTheColumnsShownInTheirOrder() {
        open(path);
        const CatalogueEntry& entry = test::entry(0);
        std::vector<bool> shown(entry.columnCount(), false);
        for (std::size_t c : {1, 2, 3, 5}) {
            shown[c] = true;
        }
        // The answer has to be in place before the action is triggered, because the dialog is
        // asked during that call.
        dialogs->columns = shown;
        action("actionColumns")->trigger();
        QHeaderView* titles = grid()->horizontalHeader();
        // moveSection() takes places on screen and not column numbers, so both columns are turned
        // into their visual index first. Column 5 lands where column 1 was and pushes 1, 2 and 3
        // along.
        titles->moveSection(titles->visualIndex(5), titles->visualIndex(1));  // 5 before 1
        // The list gives the columns in the order they stand on screen, hidden ones left out.
        QCOMPARE(window->workbench().shownColumns(), (std::vector<std::size_t>{5, 1, 2, 3}));
        const std::string target = dir->file("shown.csv");
        dialogs->saves << SaveTarget{qs(target), 4};
        action("actionSaveRowsShown")->trigger();
        QTRY_VERIFY(idle());
        QVERIFY2(dialogs->errors.isEmpty(), qPrintable(dialogs->errors.join("; ")));
        const std::string saved = test::readFile(target);
        // The title line and the first record in the moved order, 5, 1, 2, 3. The file is compared
        // only this far, which is enough to show which columns were written and in what order.
        const std::string firstLines = entry.titles[5] + "," + entry.titles[1] + "," +
                                       entry.titles[2] + "," + entry.titles[3] + "\r\n" +
                                       cells[0][5] + "," + cells[0][1] + "," + cells[0][2] + "," +
                                       cells[0][3] + "\r\n";
        QCOMPARE(saved.substr(0, firstLines.size()), firstLines);
        // Save keeps writing every column.
        dialogs->saves << SaveTarget{qs(dir->file("all.csv")), 4};
        action("actionSave")->trigger();
        QTRY_VERIFY(idle());
        // Column 0 is hidden in the grid at this point, yet the file must begin with its title.
        QVERIFY(test::readFile(dir->file("all.csv")).rfind(entry.titles[0] + ",", 0) == 0);
        window->workbench().showAllColumns();
    }

    void findSelectsTheColumnOfTheMatch() {
        open(path);
        const CatalogueEntry& entry = test::entry(0);
        const std::size_t ssid = column(entry, "wSSID");
        // A cell text found in one column of one row only, searched in every column.
        std::optional<std::pair<int, std::size_t>> unique;
        for (int r = 0; r < kRecords && !unique; ++r) {
            for (std::size_t c = 0; c < entry.columnCount() && !unique; ++c) {
                const std::string& text = cells[r][c];
                // Texts under four characters are passed over, as they turn up inside other cells
                // too easily. The wSSID column is left out because the search starts there, and a
                // match in it would not show that the selection changes column.
                if (text.size() < 4 || c == ssid) {
                    continue;
                }
                int found = 0;
                for (const auto& row : cells) {
                    for (const std::string& cell : row) {
                        // Counts the cells that contain the text anywhere, the cell itself
                        // included, so a total of 1 means no other cell can match. "1234" would
                        // count 2 if another cell held "91234".
                        found += cell.find(text) != std::string::npos ? 1 : 0;
                    }
                }
                if (found == 1) {
                    unique = std::make_pair(r, c);
                }
            }
        }
        QVERIFY(unique);
        // The search starts from the first row in a column that cannot hold the match, so the
        // current cell has to move to another column for the last check to pass.
        grid()->setCurrentIndex(model().index(0, static_cast<int>(ssid)));
        window->workbench().openFind();
        child<QLineEdit>("findText")->setText(qs(cells[unique->first][unique->second]));
        window->workbench().find(false);
        QTRY_VERIFY(idle());
        // No sort or filter is in force, so the grid row is the same number as the record in
        // `cells`.
        QCOMPARE(grid()->currentIndex().row(), unique->first);
        QCOMPARE(grid()->currentIndex().column(), static_cast<int>(unique->second));
    }
};

QTEST_MAIN(ViewerMenusTest)
#include "viewer_menus_test.moc"
