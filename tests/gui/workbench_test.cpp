// The viewer's workbench driven through the real window: filter then save, sort, find, the
// record inspector, value counts and columns kept per record type.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "export/grid_export.h"
#include "export/listed_row_source.h"
#include "gui/find_bar.h"
#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_inspector.h"
#include "gui/record_table_model.h"
#include "gui/viewer_dialogs.h"
#include "query/condition.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"
#include "viewer_harness.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

namespace {

// Also answers the filter dialog and takes the value counts shown.
class AnsweringDialogs : public test::ScriptedDialogs {
  public:
    // What chooseFilter answers. While unset, the dialog returns no conditions at all, which
    // differs from an empty list: the filter test resets it and still expects the filtered rows in
    // the saved file.
    std::optional<std::vector<Condition>> filter;
    std::vector<Condition> filterShown;  // the conditions the dialog was opened with
    // Stays empty until showValueCounts is called, so a test can tell that the counts were shown
    // at all.
    std::optional<ValueCounts> counts;
    QString countsColumn;

    std::optional<std::vector<Condition>> chooseFilter(
        QWidget*, const CatalogueEntry&, std::size_t,
        const std::vector<Condition>& current) override {
        filterShown = current;
        return filter;
    }
    void showValueCounts(QWidget*, const QString& column, const ValueCounts& shown) override {
        countsColumn = column;
        counts = shown;
    }
};

// The title must be one that the entry has, because the result of findColumn is dereferenced
// without a check.
std::size_t column(const CatalogueEntry& entry, const char* title) {
    return *findColumn(entry, title);
}

}  // namespace

// Qt Test runs each private slot below as a test of its own, with init before it and cleanup after
// it, so a test starts with a new window and a newly opened file. QObject has to stay the first
// base for moc.
class WorkbenchTest : public QObject, test::ViewerHarness<AnsweringDialogs> {
    Q_OBJECT

  private:
    std::string path;
    // Indexed as cells[record][column], with records in file order. A grid row equals a record
    // number only while no sort or filter is on.
    std::vector<std::vector<std::string>> cells;  // as the core decodes the file
    // Signed, to compare with rowCount(). The find test goes to rows 27 and 28, so the count must
    // stay above 28.
    static constexpr int kRecords = 40;

    // The grid rows as the cells of one column.
    QStringList shownColumn(std::size_t c) {
        QStringList shown;
        for (int r = 0; r < model().rowCount(); ++r) {
            shown << model().cellText(r, static_cast<int>(c));
        }
        return shown;
    }

  private slots:
    void initTestCase() { keepSettingsApart(); }
    // Expected values come from decoding the file apart from the window, so tests do not compare
    // the model with itself. If the row count fails here, Qt Test skips the test function.
    void init() {
        startWindow();
        path = test::writeRecords(*dir, "calls.bill", test::entry(0), kRecords, 5);
        cells = test::decodedCells(test::entry(0), {path});
        open(path);
        QCOMPARE(model().rowCount(), kRecords);
    }
    void cleanup() { closeWindow(); }

    void filterThenSaveWritesTheRowsShownInOrder() {
        const CatalogueEntry& entry = test::entry(0);
        const std::size_t ssid = column(entry, "wSSID");
        // Keep the records whose wSSID is below the median, sorted by it, descending.
        std::vector<long> values;
        // The cells of this column must be decimal texts, since std::stol throws on one that does
        // not start with a number.
        for (const auto& row : cells) {
            values.push_back(std::stol(row[ssid]));
        }
        // Sorts a copy, because values is looked up by record number further down.
        std::vector<long> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // With 40 records this is sorted[20], the 21st smallest value. The comparison is strict,
        // so at most 20 records stay, and fewer if values equal to the limit reach below that
        // position.
        const long limit = sorted[kRecords / 2];
        dialogs->filter = std::vector<Condition>{
            Condition{ssid, Match::Less, false, false, std::to_string(limit)}};
        window->workbench().askFilter(ssid);
        // The result may arrive after the call returns. QTRY_VERIFY runs the event loop until the
        // window is idle; checking at once could still see the old rows.
        QTRY_VERIFY(idle());
        RowList expected;
        for (RowNumber r = 0; r < kRecords; ++r) {
            if (values[r] < limit) {
                expected.push_back(r);
            }
        }
        QCOMPARE(model().rowCount(), static_cast<int>(expected.size()));
        // The filter adds its part after the file's usual status text. The later check with no
        // filter compares the whole text, so the addition must disappear again.
        QCOMPARE(status(),
                 qs(fileStatus(kRecords, path)) +
                     QStringLiteral("  %1 of %2 records shown").arg(expected.size()).arg(kRecords));
        window->workbench().sortBy(ssid, true);
        QTRY_VERIFY(idle());
        // Equal values keep their file order even when descending. Values 7, 9, 7 in records 0, 1,
        // 2 give 1, 0, 2, whereas reversing an ascending sort would give 1, 2, 0.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](RowNumber a, RowNumber b) { return values[a] > values[b]; });
        QStringList wanted;
        for (RowNumber r : expected) {
            wanted << qs(cells[r][ssid]);
        }
        QCOMPARE(shownColumn(ssid), wanted);
        // The filter stays on while sorted, and the dialog starts from it.
        QVERIFY(status().endsWith(QStringLiteral("records shown")));
        // With no answer set, the dialog only records what it was opened with, and the filter and
        // sort remain for the save below.
        dialogs->filter.reset();
        window->workbench().askFilter(ssid);
        QCOMPARE(dialogs->filterShown.size(), std::size_t{1});

        const std::string target = dir->file("shown.csv");
        // The answer has to be queued before the click that uses it.
        dialogs->saves << SaveTarget{qs(target), 4};
        QTest::mouseClick(child<QPushButton>("Button18"), Qt::LeftButton);
        QTRY_VERIFY(idle());
        QVERIFY2(dialogs->errors.isEmpty(), qPrintable(dialogs->errors.join("; ")));
        RecordIndex index(entry);
        index.addFile(path);
        // Exports the expected record numbers straight from the file through the same exportGrid.
        // The comparison therefore covers which rows, titles and order were saved, not whether the
        // CSV form itself is right.
        ListedRowSource<RowNumber> rows(index, DecodeContext{}, expected, nullptr);
        StringOutput out;
        exportGrid(ExportFormat::Csv, entry.titles, rows, out, target);
        QCOMPARE(test::readFile(target), out.text());

        // Ctrl+C copies rows as shown too.
        grid()->setFocus();
        grid()->selectionModel()->select(QItemSelection(model().index(0, static_cast<int>(ssid)),
                                                        model().index(1, static_cast<int>(ssid))),
                                         QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
        // Each copied row ends in a newline, the last one included. The selection covers one
        // column, so there is no separator within a line.
        QCOMPARE(QGuiApplication::clipboard()->text(), wanted[0] + "\n" + wanted[1] + "\n");

        // "Show all records" ends the filter; the sort stays.
        window->workbench().filterBy({});
        QTRY_VERIFY(idle());
        QCOMPARE(model().rowCount(), kRecords);
        QCOMPARE(status(), qs(fileStatus(kRecords, path)));
        // Without sort and filter, row 3 is record 3 again, which the next comparison relies on.
        window->workbench().clearSort();
        QTRY_VERIFY(idle());
        QCOMPARE(model().cellText(3, static_cast<int>(ssid)), qs(cells[3][ssid]));
        // A new open shows the new file's records, unfiltered.
        dialogs->filter = std::vector<Condition>{Condition{ssid, Match::Equals, false, false, "x"}};
        window->workbench().askFilter(ssid);
        QTRY_VERIFY(idle());
        // An empty grid is a valid result here. It also makes the next open conclusive, as 40 rows
        // can appear only if the filter was dropped.
        QCOMPARE(model().rowCount(), 0);
        open(path);
        QCOMPARE(model().rowCount(), kRecords);
        QCOMPARE(status(), qs(fileStatus(kRecords, path)));
    }

    void aConditionThatCannotBeTestedIsReported() {
        const std::size_t ssid = column(test::entry(0), "wSSID");
        dialogs->filter = std::vector<Condition>{Condition{ssid, Match::Less, false, false, "ten"}};
        window->workbench().askFilter(ssid);
        QTRY_VERIFY(idle());
        // Comparing the whole list also proves that the error was reported just once. The failed
        // condition leaves all rows in place.
        QCOMPARE(dialogs->errors, QStringList{"column wSSID holds numbers, and 'ten' is not one"});
        QCOMPARE(model().rowCount(), kRecords);
    }

    void findSelectsAndScrollsToTheMatch() {
        const std::size_t id = column(test::entry(0), "dwBillID");
        const QString wanted = qs(cells[27][id]);
        window->activateWindow();
        // Keyboard focus needs an active window; without this wait the hasFocus() check below
        // could fail.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
        auto* bar = child<FindBar>("FindBar");
        QTRY_VERIFY(bar->isVisible());
        auto* text = child<QLineEdit>("findText");
        QVERIFY(text->hasFocus());
        // The bar lies right of the buttons: the window's own controls stay where they are.
        QVERIFY(bar->geometry().left() > child<QPushButton>("Button18")->geometry().right());
        QCOMPARE(grid()->pos(), QPoint(8, 48));
        QTest::keyClicks(text, wanted.toLower());  // case does not matter
        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(idle());
        // No sort is on, so the row is the record number. This needs the bill ID of record 27 not
        // to occur in an earlier row.
        QCOMPARE(grid()->currentIndex().row(), 27);
        QVERIFY(grid()->visualRect(grid()->currentIndex()).intersects(grid()->viewport()->rect()));
        // F3 goes on from the match and around the end, Shift+F3 back.
        const QString common = qs(cells[0][column(test::entry(0), "wBillVersion")]).left(2);
        text->setText(common);
        // No Return is pressed after the text changes, so F3 itself must take up the new text. It
        // leaves row 27 although the test expects a match there too, as Shift+F3 comes back to it.
        QTest::keyClick(window.get(), Qt::Key_F3);
        QTRY_VERIFY(idle());
        QCOMPARE(grid()->currentIndex().row(), 28);
        QTest::keyClick(window.get(), Qt::Key_F3, Qt::ShiftModifier);
        QTRY_VERIFY(idle());
        QCOMPARE(grid()->currentIndex().row(), 27);
        text->setText(QStringLiteral("no such text anywhere"));
        QTest::keyClick(window.get(), Qt::Key_F3);
        QTRY_VERIFY(idle());
        // A failed search leaves the current cell where it was.
        QCOMPARE(grid()->currentIndex().row(), 27);
        QCOMPARE(child<QLabel>("findNote")->text(), QStringLiteral("Not found"));
    }

    void inspectorSelectsBothWays() {
        const CatalogueEntry& entry = test::entry(0);
        const std::size_t ssid = column(entry, "wSSID");
        const std::size_t id = column(entry, "dwBillID");
        grid()->setFocus();
        // The inspector opens on the grid's current cell, so this must be set before Return is
        // pressed.
        grid()->setCurrentIndex(model().index(2, static_cast<int>(ssid)));
        QTest::keyClick(grid(), Qt::Key_Return);
        auto* inspector = child<RecordInspector>("RecordInspector");
        QVERIFY(inspector->isVisible());
        // recordRow() counts from zero, while the inspector's label counts from one: row 2 is
        // shown as "Record 3".
        QCOMPARE(inspector->recordRow(), std::uint64_t{2});
        QCOMPARE(inspector->selectedField(), static_cast<int>(ssid));
        const Field& ssidField = entry.layout->fields()[ssid];
        QCOMPARE(inspector->highlightedBytes(),
                 std::make_pair(std::uint32_t{ssidField.offset}, std::uint32_t{ssidField.size}));
        // The grid makes room beside it and stays where it is.
        QCOMPARE(grid()->pos(), QPoint(8, 48));
        QVERIFY(grid()->geometry().right() < inspector->geometry().left());
        // Two records precede row 2, hence the header size plus two record sizes. startsWith
        // leaves the rest of the label open.
        QVERIFY(child<QLabel>("inspectorWhere")
                    ->text()
                    .startsWith(QStringLiteral("Record 3: %1, offset %2, 559 bytes")
                                    .arg(qs(path))
                                    .arg(entry.headerSize + 2 * entry.recordSize)));

        // A byte of the dump selects the field that holds it, in the inspector and the grid.
        const Field& idField = entry.layout->fields()[id];
        // Uses the field's second byte, so the field must be found by its range and not only by
        // its first offset. The whole field is then highlighted, not the single byte.
        inspector->selectByte(idField.offset + 1);
        QCOMPARE(inspector->selectedField(), static_cast<int>(id));
        QCOMPARE(inspector->highlightedBytes(),
                 std::make_pair(std::uint32_t{idField.offset}, std::uint32_t{idField.size}));
        QCOMPARE(grid()->currentIndex().column(), static_cast<int>(id));
        // Moving in the grid moves the inspector.
        grid()->setCurrentIndex(model().index(5, static_cast<int>(ssid)));
        QCOMPARE(inspector->recordRow(), std::uint64_t{5});
        QCOMPARE(inspector->selectedField(), static_cast<int>(ssid));
        // Closing gives the grid its width back.
        QTest::mouseClick(child<QPushButton>("inspectorClose"), Qt::LeftButton);
        // The 8 equals the grid's x position checked above; the other 7 pixels also stay free.
        QCOMPARE(grid()->width(), child<QWidget>("Panel3")->width() - 8 - 7);
    }

    void valueCountsCountTheRowsShown() {
        const CatalogueEntry& entry = test::entry(0);
        const std::size_t kind = column(entry, "bRecType");
        window->workbench().countValues(kind);
        QTRY_VERIFY(idle());
        QVERIFY(dialogs->counts);
        QCOMPARE(dialogs->countsColumn, QStringLiteral("bRecType"));
        QCOMPARE(dialogs->counts->rows, std::uint64_t{kRecords});
        std::map<std::string, std::uint64_t> expected;
        for (const auto& row : cells) {
            // A missing key starts at zero, so the first occurrence counts as one.
            ++expected[row[kind]];
        }
        QCOMPARE(dialogs->counts->distinct, std::uint64_t{expected.size()});
        for (const ValueCount& value : dialogs->counts->values) {
            // A shown value that the file does not hold gets a zero entry here and so fails unless
            // its count is zero. The number of distinct values is compared before the loop because
            // such lookups can enlarge the map.
            QCOMPARE(value.count, expected[value.value]);
        }
    }

    void hiddenAndMovedColumnsAreKeptPerEntry() {
        QHeaderView* titles = grid()->horizontalHeader();
        QVERIFY(titles->sectionsMovable());
        window->workbench().hideColumn(3);
        // moveSection takes positions on screen, so logical column 5 is first turned into its
        // current position. isSectionHidden and sectionSize take logical numbers, which do not
        // change when columns move.
        titles->moveSection(titles->visualIndex(5), 0);
        QVERIFY(titles->isSectionHidden(3));
        QVERIFY(window->selectEntry(2));
        open(test::writeRecords(*dir, "715.bill", test::entry(2), 2));
        // The other entry must show its own column state: column 3 visible and column 0 first,
        // untouched by the changes made for entry 0.
        QVERIFY(!titles->isSectionHidden(3));
        QCOMPARE(titles->logicalIndex(0), 0);
        QVERIFY(window->selectEntry(0));
        open(path);
        QVERIFY(titles->isSectionHidden(3));
        QCOMPARE(titles->logicalIndex(0), 5);
        // A sort changes the rows, not the columns.
        titles->resizeSection(7, 123);
        window->workbench().sortBy(7, false);
        QTRY_VERIFY(idle());
        QVERIFY(titles->isSectionHidden(3));
        QCOMPARE(titles->logicalIndex(0), 5);
        QCOMPARE(titles->sectionSize(7), 123);
        window->workbench().showAllColumns();
        QVERIFY(!titles->isSectionHidden(3));
        // The row numbers are off at start, as the grid has none, and show the record's number.
        QVERIFY(!grid()->verticalHeader()->isVisible());
        window->workbench().setRowNumbersShown(true);
        QVERIFY(grid()->verticalHeader()->isVisible());
        // The sort is still on, so row 4 may hold any record. The title must follow recordRow,
        // plus one because that counts from zero; after clearSort row 4 is record 4 and shows 5.
        QCOMPARE(model().headerData(4, Qt::Vertical).toULongLong(), model().recordRow(4) + 1);
        window->workbench().clearSort();
        QTRY_VERIFY(idle());
        QCOMPARE(model().headerData(4, Qt::Vertical).toULongLong(), qulonglong{5});
    }

    void longTextsEndInAnEllipsisAndTheTypeListShowsWholeTexts() {
        QCOMPARE(grid()->textElideMode(), Qt::ElideRight);
        // The tooltip carries the full text, which a narrow column may cut off.
        QCOMPARE(model().data(model().index(0, 1), Qt::ToolTipRole).toString(),
                 model().cellText(0, 1));
        auto* list = child<QComboBox>("CB_CdrFileType");
        QCOMPARE(list->geometry(), QRect(14, 12, 187, 21));
        int widest = 0;
        for (int i = 0; i < list->count(); ++i) {
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        }
        // The closed box stays 187 pixels wide, so the opened list has to be widened separately to
        // fit its longest entry.
        QVERIFY(list->view()->minimumWidth() >= widest);
    }

    void theMenusOfferTheWorkbenchCommands() {
        // Reads the texts of the menu that a right click opens, then closes it.
        auto menuTexts = [](QWidget* target, const QPoint& at) {
            QStringList texts;
            // Queued before the event is sent, because a menu run with exec() holds up sendEvent
            // until it closes; the timer then fires inside the menu's own event loop. It must fire
            // before this lambda returns, as it writes to texts by reference.
            QTimer::singleShot(0, [&texts] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (QAction* action : menu->actions()) {
                        // Separators are left out so that positions in the list count commands
                        // only.
                        if (!action->isSeparator()) {
                            texts << action->text();
                        }
                    }
                    // Closing the menu ends its event loop and lets sendEvent return.
                    menu->close();
                }
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
            return texts;
        };
        QHeaderView* titles = grid()->horizontalHeader();
        const QStringList titleMenu =
            menuTexts(titles->viewport(), QPoint(titles->sectionViewportPosition(1) + 5, 5));
        // The first five commands must come in this order; what follows them is not checked. The
        // grid's menu below is only searched for its texts, in any order.
        QCOMPARE(titleMenu.mid(0, 5),
                 QStringList({QStringLiteral("Sort ascending"), QStringLiteral("Sort descending"),
                              QStringLiteral(u"Filter…"), QStringLiteral(u"Value counts…"),
                              QStringLiteral("Hide column")}));
        const QStringList gridMenu =
            menuTexts(grid()->viewport(), grid()->visualRect(model().index(1, 1)).center());
        for (const QString& text :
             {QStringLiteral("&Copy"), QStringLiteral("Inspect record"), QStringLiteral(u"Find…"),
              QStringLiteral("Show row numbers"), QStringLiteral("Recent files")}) {
            QVERIFY2(gridMenu.contains(text), qPrintable(gridMenu.join(", ")));
        }
    }

    void theLastFolderAndRecentFilesOutliveTheWindow() {
        // Destroys the window that opened the file, so what the next one knows must have been
        // stored outside it.
        window.reset();
        openWindow();
        // An empty name stands for a cancelled file dialog: the click records the start folder
        // without opening anything.
        dialogs->files << QString();
        QTest::mouseClick(child<QPushButton>("BtnQuery"), Qt::LeftButton);
        QCOMPARE(dialogs->startFolders.last(), qs(dir->path()));
        const QSettings settings(QStringLiteral("Tallyscope"), QStringLiteral("Tallyscope"));
        // value(0) gives an empty string for an empty list, so a missing entry fails the
        // comparison instead of reading out of range. The latest file is expected first.
        QCOMPARE(settings.value(QStringLiteral("recentFiles")).toStringList().value(0), qs(path));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
