/*
 * Keeps the viewer's remembered values in QSettings, opened anew by each call under the same fixed
 * names.
 */
#include "gui/viewer_settings.h"

#include <QFileInfo>
#include <QSettings>

namespace tallyscope::gui {
namespace {

const QString kLastFolder = QStringLiteral("lastFolder");
const QString kRecent = QStringLiteral("recentFiles");

QSettings store() {
    return QSettings(QStringLiteral("Tallyscope"), QStringLiteral("Tallyscope"));
}

}  // namespace

// A folder that has since been removed counts as none and gives an empty string.
QString rememberedFolder() {
    const QString folder = store().value(kLastFolder).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolder(const QString& folder) {
    store().setValue(kLastFolder, folder);
}

QStringList recentFiles() {
    return store().value(kRecent).toStringList();
}

void rememberRecentFile(const QString& path) {
    QSettings settings = store();
    QStringList recent = settings.value(kRecent).toStringList();
    // Removing first moves a known path to the front without a duplicate: remembering b in a, b, c
    // gives b, a, c. Paths are compared as exact text.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentFiles) {
        recent.removeLast();
    }
    settings.setValue(kRecent, recent);
}

QVariant rememberedValue(const QString& key) {
    return store().value(key);
}

void rememberValue(const QString& key, const QVariant& value) {
    store().setValue(key, value);
}

}  // namespace tallyscope::gui
