// The window a viewer test drives, over dialogs that answer as the test scripts them. A test
// class derives from QObject first and from this second, and calls keepSettingsApart() from
// initTestCase(), startWindow() from init() and closeWindow() from cleanup().
#pragma once

#include <QAction>
#include <QByteArray>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <string>

#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_menus.h"
#include "scripted_dialogs.h"
#include "support/test_support.h"
#include "viewer_fixtures.h"

namespace tallyscope::test {

template <class Dialogs>
class ViewerHarness {
  protected:
    std::unique_ptr<gui::TForm1> window;
    Dialogs* dialogs = nullptr;    // owned by the window
    std::unique_ptr<TempDir> dir;  // a folder for the test's files

    // The viewer's settings go to a folder of this test's own, not the user's and not another
    // test's running beside it.
    void keepSettingsApart() {
        settingsDir_ = std::make_unique<TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settingsDir_->path()));
    }
    // A new window, shown, and a new folder for the test's files.
    void startWindow() {
        openWindow();
        dir = std::make_unique<TempDir>();
    }
    // A new window over new dialogs, shown; the settings and files stay (for tests that start
    // the viewer again).
    void openWindow() {
        auto scripted = std::make_unique<Dialogs>();
        dialogs = scripted.get();
        window = std::make_unique<gui::TForm1>(std::move(scripted));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void closeWindow() {
        window.reset();
        dir.reset();
    }

    template <class T>
    T* child(const char* name) {
        return namedChild<T>(*window, name);
    }
    gui::RecordTableModel& model() { return window->gridModel(); }
    QTableView* grid() { return child<QTableView>("GridBill"); }
    QString status() { return child<QLabel>("Label1")->text(); }
    bool idle() { return !window->isBusy(); }
    QAction* action(const char* name) { return window->menus().action(QString::fromLatin1(name)); }
    // Opens `file` as the open dialog's answer to the Query button, and waits for its rows.
    void open(const std::string& file) {
        dialogs->files << qs(file);
        QTest::mouseClick(child<QPushButton>("BtnQuery"), Qt::LeftButton);
        QTRY_VERIFY(idle());
    }

  private:
    std::unique_ptr<TempDir> settingsDir_;
};

}  // namespace tallyscope::test
