// View > Mask Numbers: the grid, a copy, the inspector and a save show the numbers masked;
// turned off, everything is as the file holds it again.
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/number_masking.h"
#include "gui/record_table_model.h"
#include "gui/viewer_menus.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"
#include "viewer_harness.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using test::ScriptedDialogs;
using test::TempDir;

namespace {

// Answers Mask Settings… with the settings queued.
class MaskDialogs : public ScriptedDialogs {
  public:
    // Each call takes the front entry off the queue, so answers are used in the order they were
    // added, and with nothing left the call returns nullopt.
    QList<ViewerMaskSettings> settings;
    std::optional<ViewerMaskSettings> chooseMaskSettings(QWidget*,
                                                         const ViewerMaskSettings&) override {
        if (settings.isEmpty()) {
            return std::nullopt;
        }
        return settings.takeFirst();
    }
};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// keep:4: the first four characters, then a star for each other one.
std::string keptFour(const std::string& number) {
    // A number of four characters or fewer is returned whole. The test also keeps the unsigned
    // subtraction from wrapping round. For example "138001" has 6 characters and gives "1380**".
    return number.size() <= 4 ? number : number.substr(0, 4) + std::string(number.size() - 4, '*');
}

}  // namespace

// QObject has to stay the first base, because moc requires it. The window, the dialogs and the
// temporary directory come from the harness, whose start and close calls run around each test.
class NumberMaskingTest : public QObject, test::ViewerHarness<MaskDialogs> {
    Q_OBJECT

  private:
    // Looked up again on each call, so no pointer is kept from one test's window to the next.
    QAction* maskAction() { return window->menus().action(QStringLiteral("actionMaskNumbers")); }

  private slots:
    void initTestCase() { keepSettingsApart(); }
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    void masksWhatIsShownCopiedAndSaved() {
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(*dir, "calls.bill", entry, 3);
        window->openFilePath(qs(path));
        // Opening may go on after openFilePath returns, so the event loop runs here until the
        // window is idle. Reading the model earlier could find no rows yet.
        QTRY_VERIFY(idle());
        // The expected plain text, indexed by record and then by column with the same numbers the
        // model takes.
        const auto cells = test::decodedCells(entry, {path});
        constexpr int kCalling = 7;  // sdnOpNo
        constexpr int kSsid = 1;     // wSSID: no number
        QCOMPARE(model().cellText(0, kCalling), qs(cells[0][kCalling]));
        // Kept from before masking starts, so that the end of the test can show the status text
        // comes back exactly.
        const QString plainStatus = window->findChild<QLabel*>(QStringLiteral("Label1"))->text();

        QVERIFY(maskAction()->isCheckable());
        maskAction()->trigger();
        QVERIFY(maskAction()->isChecked());
        QVERIFY(dialogs->errors.isEmpty());
        for (int r = 0; r < 3; ++r) {
            // Both columns are checked on every row: the number has to be masked, and the column
            // that holds no number has to stay as it was.
            QCOMPARE(model().cellText(r, kCalling), qs(keptFour(cells[r][kCalling])));
            QCOMPARE(model().cellText(r, kSsid), qs(cells[r][kSsid]));
        }
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("Label1"))
                    ->text()
                    .contains(QStringLiteral("Numbers masked")));

        // Ctrl+C copies the masked text.
        auto* grid = window->findChild<QTableView*>(QStringLiteral("GridBill"));
        grid->setFocus();
        // Rows 0 and 1 of a single column. ClearAndSelect drops an earlier selection, so the
        // clipboard holds just these two cells, each followed by a line end, the last one too.
        grid->selectionModel()->select(
            QItemSelection(model().index(0, kCalling), model().index(1, kCalling)),
            QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 qs(keptFour(cells[0][kCalling]) + "\n" + keptFour(cells[1][kCalling]) + "\n"));

        // The inspector shows neither the number's text nor its bytes.
        grid->setCurrentIndex(model().index(0, kCalling));
        window->workbench().inspect(0);
        auto* fields = window->findChild<QTableWidget*>(QStringLiteral("inspectorFields"));
        QVERIFY(fields);
        // The inspector has one row for each field, so the grid's column number is its row number.
        // Column 5 holds the text and column 4 the bytes in hex.
        QCOMPARE(fields->item(kCalling, 5)->text(), qs(keptFour(cells[0][kCalling])));
        // 2A is the ASCII code of the star. The bytes start with stars even though the text keeps
        // its first four characters, so the bytes do not give away more than the text.
        QVERIFY(fields->item(kCalling, 4)->text().startsWith(QStringLiteral("2A 2A")));

        // Save writes the masked text too.
        const std::string target = dir->file("masked.csv");
        // The answer has to be in the queue before the click that asks for it.
        dialogs->saves << SaveTarget{qs(target), 4};
        window->Button18Click();
        QTRY_VERIFY(idle());
        const std::string saved = test::readFile(target);
        // Two checks are needed: the plain number may stand nowhere in the file, and the masked
        // one has to be there. The commas on both sides make the second match a whole field, not a
        // part of a longer one.
        QVERIFY(saved.find(cells[0][kCalling]) == std::string::npos);
        QVERIFY(saved.find("," + keptFour(cells[0][kCalling]) + ",") != std::string::npos);

        // Off again: the file's own text.
        maskAction()->trigger();
        QVERIFY(!maskAction()->isChecked());
        // The file is not opened again in between, so the same model has to return to the plain
        // text by itself.
        QCOMPARE(model().cellText(0, kCalling), qs(cells[0][kCalling]));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Label1"))->text(), plainStatus);
    }

    // Settings with a key: the viewer's pseudonyms are the converter's, and without a key the
    // masking is refused, as the converter refuses it.
    void settingsTakeKeyedMethods() {
        // Cleared so that the result does not depend on the environment the test is started from.
        qunsetenv("TALLYSCOPE_MASK_KEY");
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(*dir, "calls.bill", entry, 2);
        const std::string key = dir->write("mask.key", std::string(64, 'a') + "\n");
        ::chmod(key.c_str(), 0600);
        window->openFilePath(qs(path));
        QTRY_VERIFY(idle());
        constexpr int kCalling = 7;

        dialogs->settings << ViewerMaskSettings{"@calling=hmac", key, ""};
        window->menus().action(QStringLiteral("actionMaskSettings"))->trigger();
        QVERIFY2(dialogs->errors.isEmpty(), qPrintable(dialogs->errors.join("; ")));
        // Accepting settings also switches masking on: the action is checked although this test
        // never triggered it.
        QVERIFY(maskAction()->isChecked());
        // The converter runs on the same file with the same rule and key, and its output gives the
        // value expected in the grid.
        const auto converted = test::runCli(
            {"decode", "-t", "0", "-q", "--key-file", key, "--mask", "@calling=hmac", path});
        // Drops the first line of the output, so the text now starts with the record that the grid
        // shows as row 0.
        const std::string secondLine = converted.out.substr(converted.out.find('\n') + 1);
        std::string field = secondLine;
        // Each pass cuts off one field with its comma, so seven passes bring field 7 to the front.
        // With "a,b,c" two passes leave "b,c" and then "c". This counts on no earlier field
        // containing a comma.
        for (int c = 0; c < kCalling; ++c) {
            field = field.substr(field.find(',') + 1);
        }
        field = field.substr(0, field.find(','));
        // Checked before the comparison, because a conversion without output would leave an empty
        // field here, and an empty cell would then match it.
        QCOMPARE(field.size(), std::size_t{16});
        QCOMPARE(model().cellText(0, kCalling), qs(field));

        // The same steps with another method and an empty key path. No error had been recorded
        // before this, so the single entry expected below belongs to these settings.
        dialogs->settings << ViewerMaskSettings{"@calling=ff1", "", ""};
        window->menus().action(QStringLiteral("actionMaskSettings"))->trigger();
        QCOMPARE(dialogs->errors.size(), 1);
        QVERIFY(dialogs->errors.first().contains(
            QStringLiteral("a number hashed without a key can be found by trying every number")));
        // The refusal does not leave the earlier settings in force: the action is unchecked and
        // the cell shows the file's own text, not the old pseudonym.
        QVERIFY(!maskAction()->isChecked());
        const auto cells = test::decodedCells(entry, {path});
        QCOMPARE(model().cellText(0, kCalling), qs(cells[0][kCalling]));
    }
};

QTEST_MAIN(NumberMaskingTest)
#include "number_masking_test.moc"
