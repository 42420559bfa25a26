/*
 * Builds the menu bar and toolbar from viewerCommands() and keeps their actions in step with the
 * window. The constructor makes one action or submenu per command and files it in actions_ under
 * the command's name, which is how refresh finds it again. refresh runs at the end of
 * construction, whenever a top menu opens and after each triggered command, and takes the state
 * from the window every time.
 */
#include "gui/viewer_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_commands.h"

namespace tallyscope::gui {
namespace {

// "&File" would take Alt+F from the Open File button, which keeps its mnemonic.
QString menuTitle(MenuName menu) {
    switch (menu) {
        case MenuName::File:
            return QObject::tr("F&ile");
        case MenuName::Edit:
            return QObject::tr("&Edit");
        case MenuName::View:
            return QObject::tr("&View");
        case MenuName::Tools:
            return QObject::tr("&Tools");
        case MenuName::Help:
            return QObject::tr("&Help");
    }
    return {};
}

// keys wins over standardKey. With neither set, UnknownKey gives an empty sequence and the action
// has no shortcut.
QKeySequence shortcutOf(const ViewerCommand& command) {
    if (command.keys) {
        return QKeySequence(QString::fromLatin1(command.keys));
    }
    return QKeySequence(command.standardKey);
}

bool usableNow(const TForm1& window, Usable usable) {
    const bool idle = !window.isBusy();
    switch (usable) {
        case Usable::Always:
            return true;
        case Usable::Idle:
            return idle;
        case Usable::Opened:
            return idle && !window.lastOpened().isEmpty();
        case Usable::Records:
            return idle && window.hasRecords();
        // Apart from Always, the one case that does not need the window to be idle.
        case Usable::Selection:
            return window.hasSelection();
        case Usable::Filtered:
            return idle && window.isFiltered();
        case Usable::Sorted:
            return idle && window.isSorted();
    }
    return false;
}

// A command on the type's own columns waits while the grid shows the Calls view.
bool usableNow(const TForm1& window, const ViewerCommand& command) {
    if (command.onTypeColumns && window.gridModel().callsShown()) {
        return false;
    }
    return usableNow(window, command.usable);
}

}  // namespace

// The window becomes the parent and is asked for its state before this returns, so it must be able
// to answer by then.
ViewerMenus::ViewerMenus(TForm1& window) : QObject(&window), window_(window) {
    menuBar_ = new QMenuBar(&window);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    toolBar_ = new QToolBar(&window);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar_->setMovable(false);
    std::map<MenuName, QMenu*> menus;
    for (const ViewerCommand& command : viewerCommands()) {
        // A new map entry is null, so the first command naming a menu creates it; the reference
        // stores it for the commands that follow.
        QMenu*& menu = menus[command.menu];
        if (!menu) {
            menu = menuBar_->addMenu(menuTitle(command.menu));
            menu->setObjectName(QStringLiteral("menu%1").arg(static_cast<int>(command.menu)));
            connect(menu, &QMenu::aboutToShow, this, &ViewerMenus::refresh);
        }
        if (command.separatorBefore) {
            menu->addSeparator();
        }
        const QString text = tr(command.text);
        if (command.fill) {
            QMenu* sub = menu->addMenu(text);
            sub->setObjectName(QString::fromLatin1(command.name));
            // command refers into the table, whose elements must stay in place as long as the
            // menus exist.
            connect(sub, &QMenu::aboutToShow, this, [this, sub, &command] {
                // Without this, the entries of the last opening would pile up.
                sub->clear();
                command.fill(window_, *sub);
            });
            // Filed like a command, so that refresh can enable or disable the submenu too.
            actions_[sub->objectName()] = sub->menuAction();
            continue;
        }
        auto* action = new QAction(text, &window);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setShortcut(shortcutOf(command));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(static_cast<bool>(command.checked));
        // The window holds the action, so that its shortcut works while the menus are closed.
        window.addAction(action);
        menu->addAction(action);
        if (command.onToolbar) {
            toolBar_->addAction(action);
        }
        connect(action, &QAction::triggered, this, [this, &command] {
            // The enabled state is only as new as the last refresh, and a shortcut fires without a
            // menu opening, so the window is asked again.
            if (usableNow(window_, command)) {
                command.run(window_);
            }
            // Qt flips a checkable action before it sends triggered; this sets it back to the
            // window's real state when the command changed nothing.
            refresh();
        });
        actions_[action->objectName()] = action;
    }
    refresh();
}

QAction* ViewerMenus::action(const QString& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void ViewerMenus::refresh() {
    for (const ViewerCommand& command : viewerCommands()) {
        QAction* action = this->action(QString::fromLatin1(command.name));
        if (!action) {
            continue;
        }
        action->setEnabled(usableNow(window_, command));
        if (command.checked) {
            // setChecked emits toggled but not triggered, so updating a toggle does not run its
            // command.
            action->setChecked(command.checked(window_));
        }
    }
}

}  // namespace tallyscope::gui
