// The viewer's window driven as a user drives it, with the dialogs answered by the test.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <thread>

#include "export/grid_export.h"
#include "export/index_row_source.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_dialogs.h"
#include "reader/open_commands.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"
#include "viewer_harness.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::ScriptedDialogs;
using tallyscope::test::TempDir;

namespace {

// Holds the working thread at its first progress step until released.
class Gate {
  public:
    // The exchange makes only the first caller wait; later progress steps go straight through. It
    // is called on the working thread, while the test polls reached() and calls release() on its
    // own. The byte count plays no part.
    void hold(std::uint64_t) {
        if (!reached_.exchange(true)) {
            while (!open_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    bool reached() const { return reached_.load(); }
    void release() { open_.store(true); }

  private:
    // Each flag is written on one thread and read on the other, hence the atomics.
    std::atomic<bool> reached_{false};
    std::atomic<bool> open_{false};
};

std::string entryFileStatus(std::uint64_t count, const std::string& path) {
    return fileStatus(count, path);
}

// The export of the files as the core writes it, to compare the saved file with.
std::string expectedExport(const ExportOptions& options, const CatalogueEntry& entry,
                           const std::vector<std::string>& paths, const std::string& title) {
    // Goes from index to row source to text without the window, so a difference from the saved
    // file points at the viewer's side. The row source works on the index, which therefore has to
    // stay alive until the export is done.
    RecordIndex index(entry);
    for (const std::string& path : paths) {
        index.addFile(path);
    }
    IndexRowSource rows(index, DecodeContext{}, nullptr);
    StringOutput out;
    exportGrid(options, entry.titles, rows, out, title);
    return out.text();
}

}  // namespace

// Each test starts a window, queues the answers its dialogs will give, clicks the real buttons and
// then looks at the grid, the status line and the recorded errors. Opening and saving run on a
// working thread, so the results are read only after waiting for idle(). Where a test must act in
// the middle of a job, a Gate set as progress observer holds that thread still.
class MainWindowTest : public QObject, test::ViewerHarness<ScriptedDialogs> {
    Q_OBJECT

  private:
    // Finds the button by its object name and sends a real mouse click, which a disabled button
    // ignores.
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }

  private slots:
    void initTestCase() { keepSettingsApart(); }
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    void startsWithTheControlsInPlace() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Tallyscope"));
        QCOMPARE(window->size(), QSize(928, 632));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        auto* pages = child<QTabWidget>("PageControl1");
        QCOMPARE(pages->count(), 1);
        QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("TabSheet2"));
        QCOMPARE(pages->tabText(0), QStringLiteral("Display Bill File"));
        QCOMPARE(child<QComboBox>("CB_CdrFileType")->geometry(), QRect(14, 12, 187, 21));
        // The numbers in the names don't follow the order on screen: Button19 at x = 318 opens a
        // folder, and Button18 to its right at 403 saves.
        QCOMPARE(child<QPushButton>("BtnQuery")->geometry(), QRect(236, 12, 75, 21));
        QCOMPARE(child<QPushButton>("Button18")->geometry(), QRect(403, 12, 75, 21));
        QCOMPARE(child<QPushButton>("Button19")->geometry(), QRect(318, 12, 75, 21));
        // The ampersand makes the letter after it the button's Alt key.
        QCOMPARE(child<QPushButton>("BtnQuery")->text(), QStringLiteral("Open File(&F)"));
        QCOMPARE(child<QPushButton>("Button19")->text(), QStringLiteral("Open Dir(&D)"));
        QCOMPARE(child<QPushButton>("Button18")->text(), QStringLiteral("Save(&S)"));
        QCOMPARE(child<QPushButton>("Button19")->parentWidget()->objectName(),
                 QStringLiteral("Panel3"));
        auto* panel = child<QWidget>("Panel3");
        QCOMPARE(panel->geometry(), child<QWidget>("TabSheet2")->rect());
        auto* grid = child<QTableView>("GridBill");
        QCOMPARE(grid->pos(), QPoint(8, 48));
        // QRect's right() is the last column inside the rectangle, one less than left plus width.
        // The extra 1 turns the difference into the free pixels beside the grid; bottom() works
        // the same way below.
        QCOMPARE(panel->width() - grid->geometry().right() - 1, 7);
        QCOMPARE(panel->height() - grid->geometry().bottom() - 1, 26);
        auto* label = child<QLabel>("Label1");
        QCOMPARE(label->height(), 18);
        QCOMPARE(label->geometry().bottom(), panel->contentsRect().bottom());
        QCOMPARE(label->width(), panel->contentsRect().width());

        // The spaces at both ends are part of the status text.
        QCOMPARE(status(), QStringLiteral(" Total count of records:0 "));
        // The grid has its columns before any file is opened; only the rows are missing.
        QCOMPARE(model().columnCount(), 112);
        QCOMPARE(model().rowCount(), 0);
        QCOMPARE(grid->horizontalHeader()->sectionSize(0), 65);
        QCOMPARE(grid->horizontalHeader()->sectionSize(1), 64);
        QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 18);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void listsTheCatalogueWithEntryZeroSelected() {
        auto* list = child<QComboBox>("CB_CdrFileType");
        const auto& catalogue = Catalogue();
        QCOMPARE(list->count(), static_cast<int>(catalogue.size()));
        // The position in the list is the entry's number, so the order must match the catalogue
        // exactly, not just the set of names.
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->itemText(i), qs(std::string(catalogue[i].text)));
        }
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->currentText(), QStringLiteral("HALVEX CX1 V2.0.0.4 SC"));
        QVERIFY(!list->isEditable());
    }

    void resizingMovesTheGridAndStatusLine() {
        auto* grid = child<QTableView>("GridBill");
        auto* label = child<QLabel>("Label1");
        // Sizes are taken first and compared as differences, so this test doesn't repeat the exact
        // layout.
        const QSize gridBefore = grid->size();
        const int labelTopBefore = label->y();
        // 100 more each way than the starting 928 by 632. The grid takes up all of it, and the
        // status line moves down by the same amount.
        window->resize(1028, 732);
        QCOMPARE(grid->size(), gridBefore + QSize(100, 100));
        QCOMPARE(label->y(), labelTopBefore + 100);
        QCOMPARE(grid->pos(), QPoint(8, 48));
    }

    void openFileShowsTitlesCellsAndStatus() {
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(*dir, "one.bill", entry, 3);
        // The answer has to be queued before the click, because the dialog is asked for while the
        // click is handled.
        dialogs->files << qs(path);
        click("BtnQuery");
        QTRY_VERIFY(idle());
        QCOMPARE(status(), qs(entryFileStatus(3, path)));
        // The colon is the full-width one, not ASCII, which is why the text is a UTF-16 literal.
        QVERIFY(status().contains(QStringLiteral(u"Bill's File is：")));
        QCOMPARE(model().columnCount(), static_cast<int>(entry.columnCount()));
        for (int c = 0; c < model().columnCount(); ++c) {
            QCOMPARE(model().headerData(c, Qt::Horizontal).toString(), qs(entry.titles[c]));
        }
        QCOMPARE(model().rowCount(), 3);
        // A literal value for one cell, so that the check doesn't rest only on the decoding helper
        // used for the others.
        QCOMPARE(model().cellText(0, 0), QStringLiteral("0x1234"));
        const auto cells = test::decodedCells(entry, {path});
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < model().columnCount(); ++c) {
                QCOMPARE(model().cellText(r, c), qs(cells[r][c]));
            }
        }
        QVERIFY(dialogs->errors.isEmpty());
    }

    void openFileUsesTheSelectedEntry() {
        const CatalogueEntry& other = test::entry(2);
        // Selecting an entry counts for the next open, so it comes before the click.
        QVERIFY(window->selectEntry(2));
        const std::string path = test::writeRecords(*dir, "715.bill", other, 2);
        dialogs->files << qs(path);
        click("BtnQuery");
        QTRY_VERIFY(idle());
        QCOMPARE(model().columnCount(), static_cast<int>(other.columnCount()));
        QCOMPARE(model().rowCount(), 2);
        QCOMPARE(status(), qs(entryFileStatus(2, path)));
    }

    void cancellingTheOpenDialogEmptiesTheGridAndKeepsTheTitles() {
        const CatalogueEntry& entry = test::entry(0);
        // Two answers for two clicks: a file, then an empty string, which stands for a cancelled
        // dialog.
        dialogs->files << qs(test::writeRecords(*dir, "one.bill", entry, 2)) << QString();
        click("BtnQuery");
        QTRY_VERIFY(idle());
        click("BtnQuery");
        QCOMPARE(dialogs->fileAsked, 2);
        // Checked without waiting: a cancelled dialog must not start a job at all.
        QVERIFY(idle());
        QCOMPARE(status(), QStringLiteral(" Total count of records:0 "));
        QCOMPARE(model().rowCount(), 0);
        // The rows are gone but the titles of the last open stay.
        QCOMPARE(model().headerData(0, Qt::Horizontal).toString(), qs(entry.titles[0]));
    }

    void aFileThatCannotBeOpenedIsReported() {
        const std::string missing = dir->file("missing.bill");
        dialogs->files << qs(missing);
        click("BtnQuery");
        QTRY_VERIFY(idle());
        // Exactly one error, naming the whole path; the window then looks as it does with nothing
        // open.
        QCOMPARE(dialogs->errors, QStringList{qs("Cannot open file " + missing)});
        QCOMPARE(model().rowCount(), 0);
        QCOMPARE(status(), QStringLiteral(" Total count of records:0 "));
    }

    void openDirReadsEveryFileOfTheFolder() {
        const CatalogueEntry& entry = test::entry(0);
        // Lies outside the folder opened later, so its one record must be gone from the count of 5
        // afterwards.
        const std::string first = test::writeRecords(*dir, "file.bill", entry, 1, 7);
        std::filesystem::create_directory(dir->file("bills"));
        // An empty subfolder, which must neither count as a file nor stop the reading.
        std::filesystem::create_directory(dir->file("bills/sub"));
        const std::string a = test::writeRecords(*dir, "bills/a.bill", entry, 2, 1);
        const std::string b = test::writeRecords(*dir, "bills/b.bill", entry, 3, 2);
        dialogs->files << qs(first);
        dialogs->folders << qs(dir->file("bills"));
        click("BtnQuery");
        QTRY_VERIFY(idle());
        click("Button19");
        QTRY_VERIFY(idle());
        // 2 + 3 records, and the folder is shown with a slash at its end.
        QCOMPARE(status(), qs(folderStatus(5, dir->file("bills") + "/")));
        QCOMPARE(model().rowCount(), 5);
        const auto cells = test::decodedCells(entry, {a, b});
        // Comparing row by row also fixes the order of the files: a's two records come before b's
        // three.
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(model().cellText(r, 3), qs(cells[r][3]));
        }
        // The folder dialog starts where the file was chosen.
        QCOMPARE(dialogs->startFolders.last(), qs(dir->path()));
    }

    void aNewOpenReplacesOneStillRunning() {
        const CatalogueEntry& entry = test::entry(0);
        const std::string first = test::writeRecords(*dir, "first.bill", entry, 2, 1);
        const std::string second = test::writeRecords(*dir, "second.bill", entry, 3, 2);
        Gate gate;
        // The observer is called from the working thread, so the gate stops the first open partway
        // and leaves it running for as long as the test needs.
        window->setProgressObserver([&gate](std::uint64_t bytes) { gate.hold(bytes); });
        window->openFilePath(qs(first));
        QTRY_VERIFY(gate.reached());
        // Removed before the second open, which is not meant to be watched. The first one is
        // already waiting inside the gate and stays there until release().
        window->setProgressObserver(nullptr);
        window->openFilePath(qs(second));
        gate.release();  // the first open ends now, after the second began
        QTRY_VERIFY(idle());
        QTest::qWait(50);  // a late result of the first would have arrived by now
        // 3 rows belong to the second file; the first would have left 2.
        QCOMPARE(model().rowCount(), 3);
        QCOMPARE(status(), qs(entryFileStatus(3, second)));
        QVERIFY(child<QPushButton>("BtnQuery")->isEnabled());
    }

    void cancellingTheFolderDialogChangesNothing() {
        const CatalogueEntry& entry = test::entry(0);
        dialogs->files << qs(test::writeRecords(*dir, "one.bill", entry, 2));
        click("BtnQuery");
        QTRY_VERIFY(idle());
        const QString before = status();
        // Unlike the file dialog, where cancelling empties the grid, cancelling here must leave
        // both the rows and the status as they were.
        click("Button19");
        QCOMPARE(dialogs->folderAsked, 1);
        QCOMPARE(status(), before);
        QCOMPARE(model().rowCount(), 2);
    }

    void cancellingAnOpenKeepsTheRowsReadSoFar() {
        const CatalogueEntry& entry = test::entry(0);
        std::filesystem::create_directory(dir->file("bills"));
        // Three files with different record counts, so that the number of rows at the end tells
        // which of them were read.
        const std::string a = test::writeRecords(*dir, "bills/a.bill", entry, 2, 1);
        test::writeRecords(*dir, "bills/b.bill", entry, 3, 2);
        test::writeRecords(*dir, "bills/c.bill", entry, 4, 3);
        // This file's name returns in the status after the cancelled folder open.
        const std::string chosen = test::writeRecords(*dir, "chosen.bill", entry, 1);
        dialogs->files << qs(chosen);
        click("BtnQuery");
        QTRY_VERIFY(idle());
        Gate gate;
        window->setProgressObserver([&gate](std::uint64_t bytes) { gate.hold(bytes); });
        dialogs->folders << qs(dir->file("bills"));
        click("Button19");
        // From here the job stands still, so the state of the buttons and the progress dialog can
        // be checked without a race.
        QTRY_VERIFY(gate.reached());
        QVERIFY(!child<QPushButton>("BtnQuery")->isEnabled());
        auto* progress = window->findChild<QProgressDialog*>();
        QVERIFY(progress);
        QVERIFY(!progress->isVisible());  // not before half a second
        // The job is still held, so the dialog is sure to reach the time at which it appears.
        QTRY_VERIFY(progress->isVisible());
        // The cancel comes before the gate opens; the other way round the job could finish before
        // it noticed.
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        gate.release();
        QTRY_VERIFY(idle());
        // The status names the file last chosen with Open File, as each file's status does.
        QCOMPARE(status(), qs(cancelledStatus(fileStatus(2, chosen))));
        QVERIFY(status().contains(QStringLiteral("cancelled")));
        // The 2 records of a.bill. The cancel took effect before the next file added its rows.
        QCOMPARE(model().rowCount(), 2);
        QVERIFY(!progress->isVisible());
        QVERIFY(child<QPushButton>("BtnQuery")->isEnabled());
    }

    void saveDoesNothingWithoutRecords() {
        // With nothing to save, the button must not even ask for a file name.
        click("Button18");
        QCOMPARE(dialogs->saveAsked, 0);
    }

    void saveWritesTheGridInTheFilterFormat_data() {
        // Each row gives the name typed, the number of the chosen filter, counted from 1, and the
        // name expected on disk. The filter's extension is added unless the name already ends in
        // it, ignoring case: "REPORT.TXT" stays as it is, while "report.csv" under the text filter
        // becomes "report.csv.txt".
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("text") << "report" << 1 << "report.txt";
        QTest::newRow("text, name in upper case") << "REPORT.TXT" << 1 << "REPORT.TXT";
        QTest::newRow("text, other extension") << "report.csv" << 1 << "report.csv.txt";
        QTest::newRow("excel") << "report" << 2 << "report.xls";
        QTest::newRow("xml") << "report" << 3 << "report.xml";
        QTest::newRow("csv") << "report" << 4 << "report.csv";
        QTest::newRow("html") << "page.htm" << 5 << "page.htm.html";
        QTest::newRow("xlsx") << "book" << 6 << "book.xlsx";
        QTest::newRow("sqlite") << "calls" << 7 << "calls.sqlite";
        QTest::newRow("jsonl") << "calls" << 8 << "calls.jsonl";
        QTest::newRow("csv, utf-8") << "report.CSV" << 9 << "report.CSV";
    }
    void saveWritesTheGridInTheFilterFormat() {
        QFETCH(QString, name);
        QFETCH(int, filter);
        QFETCH(QString, savedAs);
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(*dir, "one.bill", entry, 3);
        dialogs->files << qs(path);
        click("BtnQuery");
        QTRY_VERIFY(idle());
        const std::string target = dir->file(savedAs.toStdString());
        // The dialog returns the name as typed; adding the extension is left to the window, so the
        // file is looked for under savedAs.
        dialogs->saves << SaveTarget{QDir(qs(dir->path())).filePath(name), filter};
        click("Button18");
        QTRY_VERIFY(idle());
        QVERIFY2(dialogs->errors.isEmpty(), qPrintable(dialogs->errors.join("; ")));
        // Filters count from 1 and the table from 0.
        const ExportOptions options = kSaveFilters[filter - 1].options();
        const std::string saved = test::readFile(target);
        if (options.format == ExportFormat::Xlsx) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the file begins with the signature. Xlsx and SQLite files are checked by
            // that alone.
            QVERIFY(saved.rfind("PK\x03\x04", 0) ==
                    0);  // a zip, read back by the converter's tests
        } else if (options.format == ExportFormat::Sqlite) {
            QVERIFY(saved.rfind("SQLite format 3", 0) == 0);
        } else {
            // The remaining formats are compared byte for byte. The target path is passed as the
            // title, which must be the one the viewer gives.
            QCOMPARE(saved, expectedExport(options, entry, {path}, target));
        }
    }

    void saveDisablesItsButtonWhileWriting() {
        const CatalogueEntry& entry = test::entry(0);
        dialogs->files << qs(test::writeRecords(*dir, "one.bill", entry, 3));
        click("BtnQuery");
        QTRY_VERIFY(idle());
        Gate gate;
        // Set after the open has finished, so the first progress step it sees is one of the save.
        window->setProgressObserver([&gate](std::uint64_t bytes) { gate.hold(bytes); });
        dialogs->saves << SaveTarget{qs(dir->file("out.csv")), 4};
        click("Button18");
        QTRY_VERIFY(gate.reached());
        // The save is held midway, so this can't pass or fail by timing.
        QVERIFY(!child<QPushButton>("Button18")->isEnabled());
        gate.release();
        QTRY_VERIFY(idle());
        QVERIFY(child<QPushButton>("Button18")->isEnabled());
        QVERIFY(std::filesystem::exists(dir->file("out.csv")));
        // The save dialog starts in the folder of the last save.
        dialogs->saves << SaveTarget{qs(dir->path() + "/again"), 4};
        click("Button18");
        QTRY_VERIFY(idle());
        // Each dialog's starting folder is recorded, so the last one belongs to the second save.
        QCOMPARE(dialogs->startFolders.last(), qs(dir->path()));
    }

    void cancellingASaveLeavesTheOldFile() {
        const CatalogueEntry& entry = test::entry(0);
        dialogs->files << qs(test::writeRecords(*dir, "one.bill", entry, 5));
        click("BtnQuery");
        QTRY_VERIFY(idle());
        const std::string target = dir->file("out.csv");
        // The target exists beforehand with known contents, so that any early overwriting would
        // show.
        dir->write("out.csv", std::string("old contents"));
        Gate gate;
        window->setProgressObserver([&gate](std::uint64_t bytes) { gate.hold(bytes); });
        dialogs->saves << SaveTarget{qs(target), 4};
        click("Button18");
        auto* progress = window->findChild<QProgressDialog*>();
        // The gate keeps the job from finishing before the dialog appears; without it so small a
        // save would be over first.
        QTRY_VERIFY(progress->isVisible());
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        gate.release();
        QTRY_VERIFY(idle());
        // A cancel is the user's choice and is not reported as a failure.
        QVERIFY(dialogs->errors.isEmpty());
        QCOMPARE(test::readFile(target), std::string("old contents"));
        int files = 0;
        for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir->path())) {
            ++files;
        }
        QCOMPARE(files, 2);  // the record file and the old target: no temporary file is left
    }

    void savingOverAnOpenFileIsRefused() {
        const CatalogueEntry& entry = test::entry(0);
        // Named with the .csv extension on purpose: under filter 4 nothing is added, so the target
        // is exactly the open file.
        const std::string input = test::writeRecords(*dir, "calls.csv", entry, 2);
        const std::string before = test::readFile(input);
        dialogs->files << qs(input);
        click("BtnQuery");
        QTRY_VERIFY(idle());
        dialogs->saves << SaveTarget{qs(input), 4};
        click("Button18");
        QTRY_VERIFY(idle());
        QCOMPARE(dialogs->errors,
                 QStringList{qs("Cannot write file " + input + ": it is one of the input files")});
        // A refusal that came after the file had been opened for writing would already have
        // emptied it, so its bytes are compared as well.
        QCOMPARE(test::readFile(input), before);
    }

    void aFailedSaveIsReported() {
        const CatalogueEntry& entry = test::entry(0);
        dialogs->files << qs(test::writeRecords(*dir, "one.bill", entry, 2));
        click("BtnQuery");
        QTRY_VERIFY(idle());
        // The folders in this path don't exist, so the file can't be created.
        const std::string target = dir->file("no/such/folder/out.csv");
        dialogs->saves << SaveTarget{qs(target), 4};
        click("Button18");
        QTRY_VERIFY(idle());
        // Also makes sure that there is an entry before errors[0] is read.
        QCOMPARE(dialogs->errors.size(), 1);
        // Only the start is compared; the reason that follows the colon is left open.
        QVERIFY2(dialogs->errors[0].startsWith(qs("Cannot write file " + target + ": ")),
                 qPrintable(dialogs->errors[0]));
        QVERIFY(child<QPushButton>("Button18")->isEnabled());
    }

    void ctrlCCopiesTheSelectedRange() {
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(*dir, "one.bill", entry, 3);
        dialogs->files << qs(path);
        click("BtnQuery");
        QTRY_VERIFY(idle());
        const auto cells = test::decodedCells(entry, {path});
        auto* grid = child<QTableView>("GridBill");
        grid->setFocus();
        // Rows 0 to 1 and columns 1 to 2, a block that touches neither the first column nor the
        // last row.
        grid->selectionModel()->select(QItemSelection(model().index(0, 1), model().index(1, 2)),
                                       QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        // Tabs stand between cells and a line end after every row, the last one included. A block
        // of cells comes without titles.
        QCOMPARE(QGuiApplication::clipboard()->text(), qs(cells[0][1] + "\t" + cells[0][2] + "\n" +
                                                          cells[1][1] + "\t" + cells[1][2] + "\n"));

        // Whole columns, selected by clicking their title, come with their titles.
        QHeaderView* titles = grid->horizontalHeader();
        // The point is 5 pixels inside the first title, found through the header so that it holds
        // if the grid has been scrolled.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(titles->sectionViewportPosition(0) + 5, 5));
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 qs(entry.titles[0] + "\n" + cells[0][0] + "\n" + cells[1][0] + "\n" + cells[2][0] +
                    "\n"));
    }

    void altKeysPressTheButtons() {
        window->activateWindow();
        // Alt keys reach the buttons only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        QTRY_COMPARE(dialogs->fileAsked, 1);  // a mnemonic presses the button after a flash
        QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(dialogs->folderAsked, 1);
        // Without records the save button asks nothing, so a file is opened before Alt+S is tried.
        dialogs->files << qs(test::writeRecords(*dir, "one.bill", test::entry(0), 2));
        click("BtnQuery");
        QTRY_VERIFY(idle());
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(dialogs->saveAsked, 1);
    }

    void droppingAFileOrFolderOpensIt() {
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(*dir, "one.bill", entry, 3);
        // Sends the two events a real drop consists of. Both are handled before sendEvent returns,
        // so the mime data can live on the stack.
        auto drop = [&](const std::string& target) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(qs(target))});
            const QPoint at = window->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &enter);
            // Acceptance of the first event is what tells the user that a drop is possible here.
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &dropped);
        };
        drop(path);
        QTRY_VERIFY(idle());
        QCOMPARE(status(), qs(entryFileStatus(3, path)));
        drop(dir->path());
        QTRY_VERIFY(idle());
        // The folder holds just the one file, so the count stays at 3 and only the form of the
        // status changes.
        QCOMPARE(status(), qs(folderStatus(3, dir->path() + "/")));
        // A drop must open its target directly, without a dialog.
        QCOMPARE(dialogs->fileAsked + dialogs->folderAsked, 0);
    }

    void commandLineRejectsAnUnknownType() {
        QProcess viewer;
        // Runs the real program as a separate process, since the exit code and the error text
        // can't be seen from inside a window.
        viewer.start(QStringLiteral(TALLYSCOPE_VIEWER_PATH), {"--type", "99"});
        QVERIFY(viewer.waitForFinished(30000));
        QCOMPARE(viewer.exitCode(), 2);
        // The output is read before the same object starts the second run.
        QVERIFY(viewer.readAllStandardError().contains("unknown record file type '99'"));
        viewer.start(QStringLiteral(TALLYSCOPE_VIEWER_PATH), {"--help"});
        QVERIFY(viewer.waitForFinished(30000));
        // Asking for help is a success, so it ends with 0 and writes to standard output, while the
        // rejected type ends with 2 and writes to standard error.
        QCOMPARE(viewer.exitCode(), 0);
        QVERIFY(viewer.readAllStandardOutput().startsWith("Usage: tallyscope"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
