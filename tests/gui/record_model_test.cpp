// The record grid's model, its row cache, the GBK conversion and the copy text.
#include <fcntl.h>
#include <unistd.h>

#include <QTableView>
#include <QtTest>

#include "gui/gbk_text.h"
#include "gui/grid_copy.h"
#include "gui/record_table_model.h"
#include "reader/open_commands.h"
#include "viewer_fixtures.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::TempDir;

// The conversion tests call the text functions directly. The model tests write a small file, open
// it, hand its index to a RecordTableModel and compare cells with those decoded separately. The
// counter decodedRows() shows how much work the model did, which the cell text alone cannot tell.
class RecordModelTest : public QObject {
    Q_OBJECT

  private slots:
    void typedTextBecomesGbkBytes() {
        QCOMPARE(toGbk(QStringLiteral(u"话单")), std::string("\xbb\xb0\xb5\xa5"));
        QCOMPARE(toGbk(QStringLiteral("0x12AB")), std::string("0x12AB"));
        // A character GBK lacks becomes "?", and the rest still converts.
        QCOMPARE(toGbk(QStringLiteral(u"a\U0001F600b话")), std::string("a?b\xbb\xb0"));
        QCOMPARE(toGbk(QString()), std::string());
    }

    // QtTest runs this first and then calls gbkBytesBecomeUnicode once for each row added here.
    void gbkBytesBecomeUnicode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("0x12AB") << QStringLiteral("0x12AB");
        QTest::newRow("two characters")
            << QByteArray("\xbb\xb0\xb5\xa5") << QStringLiteral(u"话单");
        QTest::newRow("mixed") << QByteArray("is\xa3\xba/tmp") << QStringLiteral(u"is：/tmp");
        QTest::newRow("lone lead byte at the end")
            << QByteArray("A\xbb") << QStringLiteral(u"A\uFFFD");
        // These are the bytes of the two characters above without the first one. Pairs are formed
        // from the left, so b0 b5 becomes a different character and a5 is left without a partner.
        QTest::newRow("pair, then a lone lead byte")
            << QByteArray("\xb0\xb5\xa5") << QStringLiteral(u"暗\uFFFD");
        // Both bytes of an unknown pair are used up and give one replacement character together.
        // The x after the first pair is still read as a letter.
        QTest::newRow("pair that is not in the table")
            << QByteArray("\xa1\x40x\xfe\x80") << QStringLiteral(u"\uFFFDx\uFFFD");
        // Neither byte can begin a pair, so each is replaced on its own.
        QTest::newRow("no lead byte") << QByteArray("\x80\xff") << QStringLiteral(u"\uFFFD\uFFFD");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void gbkBytesBecomeUnicode() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // Both conversions have to give the same text on every row, the malformed ones included.
        QCOMPARE(fromGbk(view), text);
        QCOMPARE(fromGbkWithIconv(view), text);
    }

    void aCutOffCharacterDoesNotSpillIntoTheNextCell() {
        // The two calls have to be independent. If bb were remembered from the first, it would
        // pair with b0 in the second and leave a1 over, and the cell would show the wrong text.
        QCOMPARE(fromGbk("\xbb"), QString(QChar::ReplacementCharacter));
        QCOMPARE(fromGbk("\xb0\xa1"), QStringLiteral(u"啊"));
    }

    void modelShowsTitlesAndDecodedCells() {
        TempDir dir;
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(dir, "a.bill", entry, 4);
        RecordTableModel model;
        // Before it has titles or an index the model already shows a fixed number of columns, with
        // blank headings and no rows.
        QCOMPARE(model.columnCount(), RecordTableModel::kStartColumns);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString());

        model.setTitles(entry.titles);
        OpenResult result = openFile(entry, path);
        // The index is moved into the model, so result.index must not be used after this.
        model.setIndex(std::move(result.index));
        QCOMPARE(model.columnCount(), static_cast<int>(entry.columnCount()));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("wBillVersion"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("0x1234"));
        const auto expected = test::decodedCells(entry, {path});
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < model.columnCount(); ++c) {
                QCOMPARE(model.data(model.index(r, c)).toString(), test::qs(expected[r][c]));
            }
        }
        // Cell (0, 0) was read before the loop and then every cell of every row, yet the count
        // equals the number of rows. Later reads of a row have to come from the cache.
        QCOMPARE(model.decodedRows(), std::uint64_t{4});  // once per row, not per cell
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);
    }

    void aRecordThatCanNoLongerBeReadShowsEmptyCells() {
        TempDir dir;
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(dir, "a.bill", entry, 3);
        RecordTableModel model;
        model.setTitles(entry.titles);
        model.setIndex(openFile(entry, path).index);
        // Cuts the file down to its header and one record after the index was built for three. Row
        // 0 can still be read, while row 2 now lies past the end and has to give an empty text
        // instead of failing.
        QVERIFY(::truncate(path.c_str(), entry.headerSize + entry.recordSize) == 0);
        QCOMPARE(model.cellText(0, 0), QStringLiteral("0x1234"));
        QCOMPARE(model.cellText(2, 0), QString());
    }

    void tenMillionRecordsOpenWithoutDecodingThemAll() {
        TempDir dir;
        const CatalogueEntry& entry = test::entry(0);
        // The 64-bit type matters in the size computed below: 5.59 GB is more than 32 bits can
        // hold.
        constexpr std::uint64_t kRecords = 10'000'000;
        const std::string path = dir.file("huge.bill");
        // ftruncate then sets the length without writing any data, and the bytes never written
        // read as zeros.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        // A sparse file of 5.59 GB: it takes no disk space.
        QCOMPARE(
            ::ftruncate(fd, static_cast<off_t>(entry.headerSize + kRecords * entry.recordSize)), 0);
        ::close(fd);

        RecordTableModel model;
        model.setTitles(entry.titles);
        model.setIndex(openFile(entry, path).index);
        QCOMPARE(model.recordCount(), kRecords);
        QCOMPARE(model.rowCount(), static_cast<int>(kRecords));

        QTableView view;
        view.setModel(&model);
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Jumps over millions of rows at once. Handling the events and repainting then makes the
        // view ask for the cells at the end before the counter is checked.
        view.scrollToBottom();
        QApplication::processEvents();
        view.viewport()->repaint();
        // Without this check the upper limit below would also pass if nothing had been painted at
        // all.
        QVERIFY(model.decodedRows() > 0);
        QVERIFY2(model.decodedRows() < 200, "only the rows on screen are decoded");
        // Reads the very last record, number 9,999,999 counted from zero. Its bytes are all zero,
        // hence the text.
        QCOMPARE(model.cellText(static_cast<int>(kRecords - 1), 0), QStringLiteral("0x0000"));
    }

    void copyTextJoinsCellsWithTabsAndRowsWithLineEnds() {
        TempDir dir;
        const CatalogueEntry& entry = test::entry(0);
        const std::string path = test::writeRecords(dir, "a.bill", entry, 3);
        RecordTableModel model;
        model.setTitles(entry.titles);
        model.setIndex(openFile(entry, path).index);
        const auto cells = test::decodedCells(entry, {path});
        const QString expected = test::qs(cells[1][1] + "\t" + cells[1][2] + "\n" + cells[2][1] +
                                          "\t" + cells[2][2] + "\n");
        // From row 1, column 1 to row 2, column 2 with both ends included, so two rows of two
        // cells. The last row gets a line end as well.
        QCOMPARE(selectionText(model, 1, 1, 2, 2, false), expected);
        // With the flag set, one line with the titles of just the copied columns comes first and
        // the cells follow unchanged.
        QCOMPARE(selectionText(model, 1, 1, 2, 2, true),
                 test::qs(entry.titles[1] + "\t" + entry.titles[2] + "\n") + expected);
    }
};

// Supplies main() with a QApplication, which the QTableView above needs. The .moc file is included
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(RecordModelTest)
#include "record_model_test.moc"
