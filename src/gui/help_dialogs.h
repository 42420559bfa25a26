// Help > Keyboard Shortcuts and Help > About: texts made from the command table and the
// catalogue, shown in a read-only text dialog.
#pragma once

#include <QString>

namespace tallyscope::gui {

class TForm1;

// Every command with its shortcut, then the keys and clicks of the grid and its titles.
QString shortcutsText();
// The version and the record file types the viewer reads.
QString aboutText();

void showShortcuts(TForm1& window);
void showAbout(TForm1& window);

}  // namespace tallyscope::gui
