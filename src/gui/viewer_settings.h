// What the viewer keeps between runs (QSettings "Tallyscope/Tallyscope"): the folder its
// dialogs start in and the files and folders opened last.
#pragma once

#include <QString>
#include <QStringList>

namespace tallyscope::gui {

// At most this many recent files are kept.
constexpr int kRecentFiles = 8;

// The folder the last dialog ended in; empty when none is kept or it is gone.
QString rememberedFolder();
void rememberFolder(const QString& folder);
// Most recent first.
QStringList recentFiles();
void rememberRecentFile(const QString& path);

}  // namespace tallyscope::gui
