// The dialogs the viewer asks the user with, behind an interface so that tests can answer them.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tallyscope::gui {

struct SaveTarget {
    QString path;
    int filter = 1;  // the selected filter of the save dialog, counted from 1
};

class ViewerDialogs {
  public:
    virtual ~ViewerDialogs() = default;
    // Each starts in `folder`; an empty result (or nullopt) means the user cancelled.
    virtual QString chooseFile(QWidget* parent, const QString& folder) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& folder) = 0;
    // `last` is what the previous Save chose, so the dialog offers the same name and filter.
    virtual std::optional<SaveTarget> chooseSaveTarget(QWidget* parent, const QString& folder,
                                                       const SaveTarget& last) = 0;
    virtual void showError(QWidget* parent, const QString& text) = 0;
};

// The real Qt dialogs.
class QtViewerDialogs : public ViewerDialogs {
  public:
    QString chooseFile(QWidget* parent, const QString& folder) override;
    QString chooseFolder(QWidget* parent, const QString& folder) override;
    std::optional<SaveTarget> chooseSaveTarget(QWidget* parent, const QString& folder,
                                               const SaveTarget& last) override;
    void showError(QWidget* parent, const QString& text) override;
};

}  // namespace tallyscope::gui
