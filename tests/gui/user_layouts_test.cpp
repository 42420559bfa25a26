// Record file types that layout files add: listed after the built-in ones and decoded in the
// grid; the viewer's layout folder and --layout.
#include <QComboBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "reader/catalogue.h"
#include "viewer_fixtures.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

namespace {

// Checks record types that come from layout text, once inside the process and once through the
// viewer program. The first test registers this layout, then builds a window and reads a ten-byte
// file with it; the second starts the viewer as a separate process with two faulty layout files
// and reads its exit code and error output.
constexpr const char* kSwitchLayout =
    "entry \"Test switch\"\n"
    "header 2\n"
    "record 4\n"
    "0 caller 0 2 bcd-high-first\n"
    "1 seconds 2 2 decimal order=big\n";

}  // namespace

class UserLayoutsTest : public QObject {
    Q_OBJECT

  private slots:
    void anAddedTypeIsListedAndDecoded() {
        // The type is added before the window is made, so the list is already complete when the
        // window fills it.
        const CatalogueEntry& added = addLayoutType("switch.layout", kSwitchLayout);
        QCOMPARE(added.index, 22);
        TForm1 window;
        window.show();
        auto* list = window.findChild<QComboBox*>(QStringLiteral("CB_CdrFileType"));
        QVERIFY(list);
        // The added type has index 22, counted from 0, so the list holds 23 entries with the new
        // one last.
        QCOMPARE(list->count(), 23);
        QCOMPARE(list->itemText(21), QStringLiteral("HALVEX CX1 V2.0.1.03R2 SC898"));
        QCOMPARE(list->itemText(22), QStringLiteral("Test switch"));

        TempDir dir;
        // Two header bytes, then two records of four: 12 34 | 00 3C and 56 78 | 01 00. Big-endian,
        // 0x003C is 60 and 0x0100 is 256; read the other way round the second would be 1.
        const std::string path =
            dir.write("calls.bill",
                      test::ByteVector{0xFF, 0xFF, 0x12, 0x34, 0x00, 0x3C, 0x56, 0x78, 0x01, 0x00});
        QVERIFY(window.selectEntry(22));
        window.openPath(qs(path));
        QTRY_VERIFY(!window.isBusy());
        RecordTableModel& model = window.gridModel();
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("seconds"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.cellText(0, 0), QStringLiteral("1234"));
        QCOMPARE(model.cellText(0, 1), QStringLiteral("60"));
        QCOMPARE(model.cellText(1, 0), QStringLiteral("5678"));
        QCOMPARE(model.cellText(1, 1), QStringLiteral("256"));
    }

    void commandLineAndFolderLayouts() {
        TempDir dir;
        const std::string folder = dir.path() + "/tallyscope/layouts";
        QVERIFY(QDir().mkpath(qs(folder)));
        // The folder has to exist before this file is written into it. The fault is on the second
        // line, the one the message must name.
        dir.write("tallyscope/layouts/bad.layout", std::string("record 4\n0 a 0 2 bcdd\n"));
        const std::string bad = dir.write("other.layout", std::string("record 4\n0 0 2 decimal\n"));
        QProcess viewer;
        // The child keeps the surrounding environment except for two entries: its settings folder,
        // under which it looks for layouts, and a Qt platform that needs no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), qs(dir.path()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        viewer.setProcessEnvironment(environment);
        // A bad file named on the command line ends the viewer; one in the folder is reported.
        viewer.start(QStringLiteral(TALLYSCOPE_VIEWER_PATH), {"--layout", qs(bad)});
        // Also false when the program could not be started, so the exit code is read only after a
        // real run.
        QVERIFY(viewer.waitForFinished(30000));
        QCOMPARE(viewer.exitCode(), 2);
        const QString err = QString::fromUtf8(viewer.readAllStandardError());
        // The bad file in the folder must be reported even though the run ends because of the
        // other one, so both messages are looked for in the same output.
        QVERIFY2(err.contains(qs(folder + "/bad.layout:2: unknown decoding 'bcdd'")),
                 qPrintable(err));
        QVERIFY2(err.contains(qs(bad + ":2: column title missing")), qPrintable(err));
    }
};

QTEST_MAIN(UserLayoutsTest)
#include "user_layouts_test.moc"
