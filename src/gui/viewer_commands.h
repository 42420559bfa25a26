// The viewer's commands as one table: where each appears (menu, toolbar), its shortcut, when it
// can be used and what it does.
#pragma once

#include <QKeySequence>
#include <functional>
#include <vector>

class QMenu;

namespace tallyscope::gui {

class TForm1;

enum class MenuName { File, Edit, View, Tools, Help };

// When a command can be used; the menus check this whenever the window's state changes.
enum class Usable {
    Always,
    Idle,       // no background job runs
    Opened,     // idle, and a file or folder has been opened
    Records,    // idle, and the grid shows records
    Selection,  // cells are selected
    Filtered,   // idle, and a filter is in force
    Sorted,     // idle, and a sort is in force
};

struct ViewerCommand {
    const char* name;  // the action's object name, which tests and settings use
    MenuName menu;
    const char* text;
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
    const char* keys = nullptr;  // a shortcut the platform has no standard key for ("F3")
    bool onToolbar = false;
    bool separatorBefore = false;
    Usable usable = Usable::Always;
    // Works on the open type's own columns, so it cannot be used in the Calls view.
    bool onTypeColumns = false;
    std::function<void(TForm1&)> run = {};
    // Makes the command a toggle showing this state.
    std::function<bool(const TForm1&)> checked = {};
    // Makes the entry a submenu, filled each time it opens, instead of a command.
    std::function<void(TForm1&, QMenu&)> fill = {};
};

// Every command, in menu order.
const std::vector<ViewerCommand>& viewerCommands();

}  // namespace tallyscope::gui
