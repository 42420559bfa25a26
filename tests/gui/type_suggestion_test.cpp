// The viewer's "looks like" bar and its tinted cells, driven through the window.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/type_suggestion_bar.h"
#include "gui/viewer_dialogs.h"
#include "query/row_selection.h"
#include "viewer_fixtures.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

namespace {

// The tests open paths directly; a dialog asked for is cancelled.
class NoDialogs : public ViewerDialogs {
  public:
    QString chooseFile(QWidget*, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&) override { return {}; }
    std::optional<SaveTarget> chooseSaveTarget(QWidget*, const QString&,
                                               const SaveTarget&) override {
        return std::nullopt;
    }
    // Keeps the text and returns at once, so an error cannot hold up the test with a message box.
    void showError(QWidget*, const QString& text) override { errors << text; }
    QStringList errors;
};

}  // namespace

// Each test writes a record file whose bytes it knows, opens it as a chosen catalogue entry
// through openAs(), and then reads the suggestion bar, the grid's position or the model's
// background and tooltip roles. The window and the folder are new for each test, so no suggestion
// or selection carries over.
class TypeSuggestionTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TForm1> window;
    std::unique_ptr<TempDir> dir;

    QTableView* grid() { return window->findChild<QTableView*>(QStringLiteral("GridBill")); }
    // Opens the file as the entry and waits until the bar has judged it.
    void openAs(int entry, const std::string& path) {
        // The spy is connected before the file is opened, so a verdict given during the call
        // itself is counted too.
        QSignalSpy checked(&window->suggestionBar(), &TypeSuggestionBar::checked);
        QVERIFY(window->selectEntry(entry));
        window->openFilePath(qs(path));
        QTRY_VERIFY(!window->isBusy());
        // The bar gives its verdict apart from the loading, so an idle window alone does not mean
        // that the bar has settled.
        QTRY_COMPARE(checked.count(), 1);
    }

  private slots:
    void init() {
        window = std::make_unique<TForm1>(std::make_unique<NoDialogs>());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        dir = std::make_unique<TempDir>();
    }
    void cleanup() {
        // The window goes before the folder with the file it has opened.
        window.reset();
        dir.reset();
    }

    void aPoorFitOffersTheTypeThatFitsAndReopensWithIt() {
        const std::string path = test::writeRecords(*dir, "mid.bill", test::entry(12), 20);
        // The records are written as entry 12 and opened as entry 14, so the type picked is the
        // wrong one and the bar has something better to offer.
        openAs(14, path);
        TypeSuggestionBar& bar = window->suggestionBar();
        QVERIFY(bar.isVisible());
        // Anchored at both ends, so nothing may stand around the sentence; the only capture is the
        // score, which the test wants at 50 or more and not at an exact value.
        const QRegularExpression expected(
            QStringLiteral("^This file looks like HALVEX CX1 -TOLVANE - MID \\(score (\\d+)\\)$"));
        const QRegularExpressionMatch match = expected.match(bar.text());
        QVERIFY2(match.hasMatch(), qPrintable(bar.text()));
        QVERIFY(match.captured(1).toInt() >= 50);
        // The grid starts at 76 with the bar shown and at 48 without it, so the bar moves the grid
        // down by 28 pixels and hiding it must give them back.
        QCOMPARE(grid()->y(), 48 + 26 + 2);

        // A spy of its own, made before the click, counts the verdict on the reopened file alone;
        // the one in openAs() is gone by now.
        QSignalSpy checked(&bar, &TypeSuggestionBar::checked);
        QTest::mouseClick(bar.reopenButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->isBusy());
        QTRY_COMPARE(checked.count(), 1);
        // The click has to change the selected type as well as reload the file, and all 20 records
        // must still be there.
        QCOMPARE(window->selectedEntry()->index, 12);
        QCOMPARE(window->gridModel().rowCount(), 20);
        QVERIFY(!bar.isVisible());
        QCOMPARE(grid()->y(), 48);
    }

    void aGoodFitShowsNoBar() {
        const std::string path = test::writeRecords(*dir, "hk.bill", test::entry(6), 10);
        openAs(6, path);
        QVERIFY(!window->suggestionBar().isVisible());
        // With nothing to offer the suggestion is a null pointer, so callers have to test it
        // before use.
        QCOMPARE(window->suggestionBar().suggestion(), nullptr);
        QCOMPARE(grid()->y(), 48);
    }

    void numbersPaddedWithFillerAreNeitherTintedNorOfferedAnotherType() {
        // AMA records whose numbers end in the filler nibble F and F bytes, as exchanges write
        // short numbers: "13579" and "55512".
        std::vector<std::uint8_t> bytes(105, 0);
        for (int r = 0; r < 12; ++r) {
            std::vector<std::uint8_t> record(64, 0);
            // Digits are packed high nibble first: 0x13 0x57 0x9F reads 1 3 5 7 9 and then the
            // filler F, so the number ends after five digits whatever bytes follow.
            const std::uint8_t calling[] = {0x13, 0x57, 0x9F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
            const std::uint8_t called[] = {0x55, 0x51, 0x2F};
            std::copy(std::begin(calling), std::end(calling), record.begin() + 8);
            // The ten bytes are filled first and the digits laid over them after; the other way
            // round the filler would wipe the number out. Bytes 16 to 18 end up as 55 51 2F and
            // bytes 19 to 25 stay FF.
            std::fill(record.begin() + 16, record.begin() + 26, 0xFF);
            std::copy(std::begin(called), std::end(called), record.begin() + 16);
            // The fourth of these bytes is the loop counter, 0 to 11, so no two records are the
            // same.
            const std::uint8_t start[] = {3, 1, 8, static_cast<std::uint8_t>(r), 0};
            std::copy(std::begin(start), std::end(start), record.begin() + 26);
            record[32] = 2;  // 2 minutes
            record[33] = 5;
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        openAs(13, dir->write("ama.bill", bytes));
        QVERIFY2(!window->suggestionBar().isVisible(), qPrintable(window->suggestionBar().text()));
        const RecordTableModel& model = window->gridModel();
        // The file is 105 + 12 * 64 = 873 bytes long, and past its first 105 bytes it divides into
        // exactly 12 records.
        QCOMPARE(model.rowCount(), 12);
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int c = 0; c < model.columnCount(); ++c) {
                // An invalid QVariant for the background means no tint; every cell is asked, and a
                // failure names its column.
                QVERIFY2(!model.data(model.index(row, c), Qt::BackgroundRole).isValid(),
                         qPrintable(model.titleText(c)));
            }
        }
        QCOMPARE(model.data(model.index(0, 5), Qt::DisplayRole).toString(),
                 QStringLiteral("13579"));
    }

    void cellsWithUnexpectedBytesAreTintedWithTheReason() {
        const CatalogueEntry& entry = test::entry(1);
        std::vector<std::uint8_t> bytes = samples::sampleFile(entry, 3, 4, test::context());
        // 0xD3 holds the nibbles 13 and 3, and 13 lies in the range that the tooltip gives as the
        // reason.
        bytes[559 + 13] = 0xD3;  // sdnOpNo of the second record: a digit nibble 0xD
        openAs(1, dir->write("sun.bill", bytes));
        const RecordTableModel& model = window->gridModel();
        int column = -1;
        for (int c = 0; c < model.columnCount(); ++c) {
            if (model.titleText(c) == QStringLiteral("sdnOpNo")) {
                column = c;
            }
        }
        QVERIFY(column >= 0);
        const QModelIndex flagged = model.index(1, column);
        QVERIFY(model.data(flagged, Qt::BackgroundRole).canConvert<QColor>());
        // Only the end of the tooltip is compared, so other text may come before the reason.
        QVERIFY(model.data(flagged, Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("Unexpected bytes: digit nibble 13-15")));
        // The same column one record up and the next column of the same record stay plain, which
        // shows that the tint belongs to one cell and not to a row or a column.
        QVERIFY(!model.data(model.index(0, column), Qt::BackgroundRole).isValid());
        QVERIFY(!model.data(model.index(1, column + 1), Qt::BackgroundRole).isValid());
        // Shown in another order, the tint stays with its record.
        window->gridModel().setShownRows(std::make_shared<const RowList>(RowList{2, 1, 0}));
        // The order 2, 1, 0 leaves record 1 in the middle, so the tint must not move.
        QVERIFY(model.data(model.index(1, column), Qt::BackgroundRole).isValid());
        // The order 1, 0, 2 brings record 1 to the top: the tint must now be in row 0 and gone
        // from row 1, which a tint kept by row number would fail.
        window->gridModel().setShownRows(std::make_shared<const RowList>(RowList{1, 0, 2}));
        QVERIFY(model.data(model.index(0, column), Qt::BackgroundRole).isValid());
        QVERIFY(!model.data(model.index(1, column), Qt::BackgroundRole).isValid());
    }
};

QTEST_MAIN(TypeSuggestionTest)
#include "type_suggestion_test.moc"
