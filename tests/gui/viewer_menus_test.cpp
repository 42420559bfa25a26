// The viewer's menus, toolbar, status bar and the grid's sizing, driven through the real window.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>
#include <algorithm>
#include <set>

#include "export/grid_export.h"
#include "export/listed_row_source.h"
#include "gui/find_bar.h"
#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_commands.h"
#include "gui/viewer_menus.h"
#include "scripted_dialogs.h"
#include "viewer_fixtures.h"

using namespace tallyscope;
using namespace tallyscope::gui;
using tallyscope::test::qs;
using tallyscope::test::TempDir;

namespace {

// Also answers the sort dialog.
class SortingDialogs : public test::ScriptedDialogs {
  public:
    std::optional<std::vector<SortKey>> sort;
    QStringList texts;  // the titles of the reports shown

    std::optional<std::vector<SortKey>> chooseSort(QWidget*, const std::vector<QString>&,
                                                   const std::vector<SortKey>&,
                                                   std::size_t) override {
        return sort;
    }
    void showText(QWidget*, const QString& title, const QString&) override { texts << title; }
    bool confirm(QWidget*, const QString& title, const QString&, const QString&) override {
        texts << title;
        return false;
    }
};

std::size_t column(const CatalogueEntry& entry, const char* title) {
    return *findColumn(entry, title);
}

}  // namespace

class ViewerMenusTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TForm1> window;
    SortingDialogs* dialogs = nullptr;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TempDir> settingsDir;
    std::string path;
    std::vector<std::vector<std::string>> cells;
    static constexpr int kRecords = 30;

    template <class T>
    T* child(const char* name) {
        return test::namedChild<T>(*window, name);
    }
    RecordTableModel& model() { return window->gridModel(); }
    QTableView* grid() { return child<QTableView>("GridBill"); }
    bool idle() { return !window->isBusy(); }
    QAction* action(const char* name) { return window->menus().action(QString::fromLatin1(name)); }
    void open(const std::string& file) {
        dialogs->files << qs(file);
        QTest::mouseClick(child<QPushButton>("BtnQuery"), Qt::LeftButton);
        QTRY_VERIFY(idle());
    }

  private slots:
    void initTestCase() {
        settingsDir = std::make_unique<TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settingsDir->path()));
    }
    void init() {
        auto scripted = std::make_unique<SortingDialogs>();
        dialogs = scripted.get();
        window = std::make_unique<TForm1>(std::move(scripted));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        dir = std::make_unique<TempDir>();
        path = test::writeRecords(*dir, "calls.bill", test::entry(0), kRecords, 9);
        cells = test::decodedCells(test::entry(0), {path});
    }
    void cleanup() {
        window.reset();
        dir.reset();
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
                if (text.size() < 4 || c == ssid) {
                    continue;
                }
                int found = 0;
                for (const auto& row : cells) {
                    for (const std::string& cell : row) {
                        found += cell.find(text) != std::string::npos ? 1 : 0;
                    }
                }
                if (found == 1) {
                    unique = std::make_pair(r, c);
                }
            }
        }
        QVERIFY(unique);
        grid()->setCurrentIndex(model().index(0, static_cast<int>(ssid)));
        window->workbench().openFind();
        child<QLineEdit>("findText")->setText(qs(cells[unique->first][unique->second]));
        window->workbench().find(false);
        QTRY_VERIFY(idle());
        QCOMPARE(grid()->currentIndex().row(), unique->first);
        QCOMPARE(grid()->currentIndex().column(), static_cast<int>(unique->second));
    }
};

QTEST_MAIN(ViewerMenusTest)
#include "viewer_menus_test.moc"
