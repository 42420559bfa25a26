/*
 * Assembles the texts of the shortcuts and about dialogs from the command table and the catalogue,
 * so that a new command or record type appears without a change here. Each line puts its parts
 * around a tab, and the window's dialogs show the finished text.
 */
#include "gui/help_dialogs.h"

#include <QKeySequence>

#include "gui/main_window.h"
#include "gui/viewer_commands.h"
#include "reader/catalogue.h"

namespace tallyscope::gui {
namespace {

QString plainText(const char* text) {
    // Translates first and strips afterwards, because a translation has its own mnemonic mark:
    // "&Find…" becomes "Find".
    return QObject::tr(text).remove(u'&').remove(u'…');
}

}  // namespace

QString shortcutsText() {
    QString text;
    for (const ViewerCommand& command : viewerCommands()) {
        // A command's own key text wins over the standard key, whose actual keys depend on the
        // platform.
        const QKeySequence keys = command.keys ? QKeySequence(QString::fromLatin1(command.keys))
                                               : QKeySequence(command.standardKey);
        // Commands without any shortcut are left out of the list.
        if (!keys.isEmpty()) {
            // The negative width pads on the right to 16 characters: "Ctrl+F" gets ten blanks
            // before the tab.
            text += QStringLiteral("%1\t%2\n")
                        .arg(keys.toString(QKeySequence::NativeText), -16)
                        .arg(plainText(command.text));
        }
    }
    text += QObject::tr(
        "\nAlt+F, Alt+D, Alt+S\tthe Open File, Open Dir and Save buttons\n"
        "Enter, double-click\tinspect the record\n"
        "Shift+click a title\tadd the column to the sort (again: reverse it)\n"
        "Double-click a title's edge\tfit the column to its cells\n"
        "Right-click a title\tsort, filter, count values, hide the column\n"
        "In value counts: Enter, double-click\tshow only that value; with Shift: add it, "
        "with Ctrl: leave it out\n");
    return text;
}

QString aboutText() {
    QString text = QObject::tr(
                       "Tallyscope %1\nA viewer and converter for call-detail-record "
                       "files.\n\nRecord file types:\n")
                       .arg(QStringLiteral(TALLYSCOPE_VERSION));
    for (const CatalogueEntry& entry : Catalogue()) {
        // The name is passed with its length, so it need not end in a null character.
        text += QStringLiteral("%1\t%2 (%3 columns)\n")
                    .arg(entry.index)
                    .arg(QString::fromUtf8(entry.text.data(),
                                           static_cast<qsizetype>(entry.text.size())))
                    .arg(entry.columnCount());
    }
    return text;
}

void showShortcuts(TForm1& window) {
    window.dialogs().showText(&window, QObject::tr("Keyboard Shortcuts"), shortcutsText());
}

void showAbout(TForm1& window) {
    window.dialogs().showText(&window, QObject::tr("About Tallyscope"), aboutText());
}

}  // namespace tallyscope::gui
