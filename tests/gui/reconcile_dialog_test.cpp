// Tools > Reconcile… through the real window: the files shown against a partner's CSV.
#include <QAction>
#include <QPushButton>
#include <QtTest>
#include <ctime>

#include "calls/call_reader.h"
#include "gui/main_window.h"
#include "gui/reconcile_dialog.h"
#include "gui/viewer_menus.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

namespace {

// Stands in for the two reconcile dialogs. The test sets the request before it triggers the
// action, the window fetches it through chooseReconcile, and the finished run comes back through
// showReconcile, where the test can read it.
class ReconcilingDialogs : public test::ScriptedDialogs {
  public:
    // Not used up by a call: the same request is returned until the test assigns another, and
    // nullopt while none is set.
    std::optional<ReconcileRequest> request;
    // Shares ownership of the run, so the result stays readable after the call that delivered it.
    // Null means that nothing was shown.
    std::shared_ptr<const ReconcileRun> shown;
    std::optional<ReconcileRequest> chooseReconcile(QWidget*, const QString&) override {
        return request;
    }
    void showReconcile(QWidget*, std::shared_ptr<const ReconcileRun> run) override {
        shown = std::move(run);
    }
};

// gmtime_r splits the seconds up without applying the machine's time zone, so the text is the same
// wherever the test runs. For example 37 gives "1970-01-01 00:00:37".
std::string isoTime(LocalSeconds seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}  // namespace

class ReconcileDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void reconcilesTheFilesShownAgainstATable() {
        TempDir settings;
        // Set before the window is created, so the window starts with the temporary directory as
        // its configuration home.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings.path()));
        TempDir dir;
        const CatalogueEntry& ama = test::entry(13);
        const std::string path = test::writeRecords(dir, "ama.bill", ama, 12, 5);

        auto scripted = std::make_unique<ReconcilingDialogs>();
        // The pointer is taken before the move, since scripted is empty afterwards. It may be used
        // only as long as the window keeps the object.
        ReconcilingDialogs* dialogs = scripted.get();
        TForm1 window(std::move(scripted));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The partner's table: every call but the fourth, its clock 37 s ahead.
        CallReadOptions options;
        options.paths = {path};
        options.entries = {13};
        options.today = window.decodeContext().today;  // as the window reads them
        std::string csv = "calling,called,start,duration\n";
        int index = 0, written = 0;
        forEachCall(options, [&](const Call& call) {
            // index++ stands first so that it counts every call, including those left out. The
            // value 3 is therefore the fourth call read.
            if (index++ != 3 && call.start && call.duration) {
                csv += call.calling + "," + call.called + "," + isoTime(*call.start + 37) + "," +
                       std::to_string(*call.duration) + "\n";
                ++written;
            }
            return true;
        });
        // Twelve records less the one left out. This also proves that no call lacked a start or a
        // duration, which would upset the counts checked below.
        QCOMPARE(written, 11);
        const std::string partner = dir.write("partner.csv", csv);

        QAction* reconcile = window.menus().action(QStringLiteral("actionReconcile"));
        QVERIFY(reconcile);
        QVERIFY(!reconcile->isEnabled());  // nothing shown yet

        QVERIFY(window.selectEntry(13));
        dialogs->files << qs(path);
        QTest::mouseClick(test::namedChild<QPushButton>(window, "BtnQuery"), Qt::LeftButton);
        // The files are read after the click returns, and the action is checked only once the
        // window is no longer busy.
        QTRY_VERIFY(!window.isBusy());
        QVERIFY(reconcile->isEnabled());

        ReconcileRequest request;
        request.otherSide = qs(partner);
        // This stores a copy, so a later change to the local request has no effect until it is
        // assigned again.
        dialogs->request = request;
        reconcile->trigger();
        QTRY_VERIFY(dialogs->shown != nullptr);
        QVERIFY(dialogs->errors.isEmpty());
        const Reconciliation& result = dialogs->shown->result;
        // The offset is positive when the partner's clock is ahead: 37 was added to each start
        // time above.
        QCOMPARE(result.offset.seconds, 37);
        QCOMPARE(result[Outcome::Matched].calls[0], 11u);
        QCOMPARE(result[Outcome::OnlyLeft].calls[0], 1u);

        ReconcileDetailModel model(dialogs->shown);
        // One row for each call, 11 matched and 1 found only on the left. The matched ones come
        // first, which puts the unmatched call in the last row, 11.
        QCOMPARE(model.rowCount(), 12);
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("matched"));
        QCOMPARE(model.data(model.index(11, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("only_left"));
        // The call left out had index 3 counted from zero, and this column counts from one.
        QCOMPARE(model.data(model.index(11, 3), Qt::DisplayRole).toString(), QStringLiteral("4"));
        QCOMPARE(model.headerData(19, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("note"));

        // A table without the columns is an error shown, not a result.
        const std::string bad = dir.write("bad.csv", "a,b\n1,2\n");
        request.otherSide = qs(bad);
        dialogs->request = request;
        // Without the reset the run from the first half would still be held here, and the last
        // check could not tell that nothing new was shown.
        dialogs->shown.reset();
        reconcile->trigger();
        QTRY_VERIFY(!dialogs->errors.isEmpty());
        QVERIFY(dialogs->errors.front().contains(QStringLiteral("no column 'start'")));
        QVERIFY(!dialogs->shown);
    }
};

QTEST_MAIN(ReconcileDialogTest)
#include "reconcile_dialog_test.moc"
