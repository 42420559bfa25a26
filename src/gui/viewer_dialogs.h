// The dialogs the viewer asks the user with, behind an interface so that tests can answer them.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/condition.h"
#include "query/sort.h"
#include "query/value_counts.h"
#include "query/value_filter.h"
#include "reader/catalogue.h"

class QWidget;

namespace tallyscope::gui {

struct ReconcileRequest;
struct ReconcileRun;
struct ViewerMaskSettings;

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
    // The filter to show, starting from the conditions in force; an empty list shows every
    // record, nullopt means cancelled. The real dialog unless a test answers.
    virtual std::optional<std::vector<Condition>> chooseFilter(
        QWidget* parent, const CatalogueEntry& entry, std::size_t column,
        const std::vector<Condition>& current);
    // Shows the counts, without waiting: a value chosen there goes to the handler set before.
    virtual void showValueCounts(QWidget* parent, const QString& column, const ValueCounts& counts);
    using ValueChosen = std::function<void(const std::string& value, ValueChoice choice)>;
    void setValueChosen(ValueChosen handler) { valueChosen_ = std::move(handler); }
    // The sort keys in order, starting from those in force (or from `column` when none are);
    // an empty list is file order, nullopt means cancelled.
    virtual std::optional<std::vector<SortKey>> chooseSort(QWidget* parent,
                                                           const std::vector<QString>& titles,
                                                           const std::vector<SortKey>& current,
                                                           std::size_t column);
    // Which columns show, one flag per column; nullopt means cancelled.
    virtual std::optional<std::vector<bool>> chooseColumns(QWidget* parent,
                                                           const std::vector<QString>& titles,
                                                           const std::vector<bool>& shown);
    // A report to read and copy.
    virtual void showText(QWidget* parent, const QString& title, const QString& text);
    // The text with the choice to act (`accept`) or not; true when the user accepts.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text,
                         const QString& accept);
    // Tools > Reconcile… (reconcile_dialog.cpp): the other side and how to compare, nullopt
    // when cancelled; then the summary and the detail grid.
    virtual std::optional<ReconcileRequest> chooseReconcile(QWidget* parent, const QString& folder);
    virtual void showReconcile(QWidget* parent, std::shared_ptr<const ReconcileRun> run);
    // View > Mask Settings… (mask_settings_dialog.cpp): what is masked and with which key;
    // nullopt when cancelled.
    virtual std::optional<ViewerMaskSettings> chooseMaskSettings(QWidget* parent,
                                                                 const ViewerMaskSettings& current);

  protected:
    ValueChosen valueChosen_;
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
