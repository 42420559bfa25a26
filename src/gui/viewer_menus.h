// The menu bar and toolbar made from the command table, with each command enabled, and each
// toggle checked, as the window's state allows.
#pragma once

#include <QObject>
#include <QString>
#include <map>

class QAction;
class QMenuBar;
class QToolBar;

namespace tallyscope::gui {

class TForm1;

class ViewerMenus : public QObject {
    Q_OBJECT

  public:
    explicit ViewerMenus(TForm1& window);

    QMenuBar* menuBar() const { return menuBar_; }
    QToolBar* toolBar() const { return toolBar_; }
    // The action of a command by its name; nullptr when there is none.
    QAction* action(const QString& name) const;

    // Enables and checks every command by the window's state now.
    void refresh();

  private:
    TForm1& window_;
    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::map<QString, QAction*> actions_;
};

}  // namespace tallyscope::gui
