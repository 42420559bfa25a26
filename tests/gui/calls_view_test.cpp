// What the grid says of its columns: the notes of the layout in the titles' tooltips, and the
// Calls view of the open files, driven through the real window.
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

class CallsViewTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TForm1> window;
    test::ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TempDir> settingsDir;
    std::string path;
    static constexpr int kRecords = 20;

    RecordTableModel& model() { return window->gridModel(); }
    QTableView* grid() { return test::namedChild<QTableView>(*window, "GridBill"); }
    void open(const std::string& file) {
        dialogs->files << qs(file);
        QTest::mouseClick(test::namedChild<QPushButton>(*window, "BtnQuery"), Qt::LeftButton);
        QTRY_VERIFY(!window->isBusy());
    }
    int columnOf(const char* title) { return static_cast<int>(*findColumn(test::entry(0), title)); }
    QString headerTip(int column) {
        return model().headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
    }

  private slots:
    void initTestCase() {
        settingsDir = std::make_unique<TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settingsDir->path()));
    }
    void init() {
        auto scripted = std::make_unique<test::ScriptedDialogs>();
        dialogs = scripted.get();
        window = std::make_unique<TForm1>(std::move(scripted));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        dir = std::make_unique<TempDir>();
        path = test::writeRecords(*dir, "calls.bill", test::entry(0), kRecords, 5);
    }
    void cleanup() {
        window.reset();
        dir.reset();
    }

    void aTitlesTooltipSaysWhatTheColumnMeans() {
        open(path);
        // The notes of entry 0's layout; a column without one shows its title alone.
        QCOMPARE(headerTip(columnOf("sdnOpNo")), QString("sdnOpNo\nthe calling number"));
        QCOMPARE(headerTip(columnOf("tAnswerTime")),
                 QString("tAnswerTime\nwhen the call was answered"));
        QCOMPARE(headerTip(columnOf("wBillVersion")), QString("wBillVersion"));
        QCOMPARE(model().headerData(columnOf("sdnOpNo"), Qt::Horizontal).toString(),
                 QString("sdnOpNo"));
    }
};

QTEST_MAIN(CallsViewTest)
#include "calls_view_test.moc"
