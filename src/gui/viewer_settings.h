// What the viewer keeps between runs (QSettings "Tallyscope/Tallyscope"): the folder its
// dialogs start in, the files and folders opened last, each record type's columns and the
// inspector's layout.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tallyscope::gui {

// At most this many recent files are kept.
constexpr int kRecentFiles = 8;

// The folder the last dialog ended in; empty when none is kept or it is gone.
QString rememberedFolder();
void rememberFolder(const QString& folder);
// Most recent first.
QStringList recentFiles();
void rememberRecentFile(const QString& path);

// Any other value kept, by key ("inspector/split"); an invalid QVariant when none is.
QVariant rememberedValue(const QString& key);
void rememberValue(const QString& key, const QVariant& value);

}  // namespace tallyscope::gui
