// The viewer's dialogs answered by a test, and named widgets looked up by the tests.
#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

#include "gui/viewer_dialogs.h"

namespace tallyscope::test {

// Answers the dialogs from queues and remembers what it was asked.
class ScriptedDialogs : public gui::ViewerDialogs {
  public:
    QStringList files, folders;
    QList<gui::SaveTarget> saves;
    QStringList errors;
    QStringList startFolders;  // the folder each dialog started in
    int fileAsked = 0, folderAsked = 0, saveAsked = 0;

    QString chooseFile(QWidget*, const QString& folder) override {
        ++fileAsked;
        startFolders << folder;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString chooseFolder(QWidget*, const QString& folder) override {
        ++folderAsked;
        startFolders << folder;
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    std::optional<gui::SaveTarget> chooseSaveTarget(QWidget*, const QString& folder,
                                                    const gui::SaveTarget&) override {
        ++saveAsked;
        startFolders << folder;
        if (saves.isEmpty()) {
            return std::nullopt;
        }
        return saves.takeFirst();
    }
    void showError(QWidget*, const QString& text) override { errors << text; }
};

// The child widget of that object name; the test ends when there is none.
template <class T>
T* namedChild(QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no child %s", name);
    }
    return found;
}

}  // namespace tallyscope::test
