/*
 * Opens the viewer's dialogs and turns their answers into plain values. The base class implements
 * the filter, sort, column, text and value count dialogs itself, so a derived class has to supply
 * only the choice of file, folder and save target and the error box, as QtViewerDialogs does. The
 * value count dialog does not hold up its caller: its answers arrive later through valueChosen_.
 */
#include "gui/viewer_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>

#include "export/grid_export.h"
#include "gui/columns_dialog.h"
#include "gui/filter_dialog.h"
#include "gui/sort_dialog.h"
#include "gui/text_dialog.h"
#include "gui/value_counts_dialog.h"

namespace tallyscope::gui {
namespace {

QString filterLabel(std::size_t i) {
    const std::string_view label = kSaveFilters[i].label;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

}  // namespace

QString QtViewerDialogs::chooseFile(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral(u"话单文件 (*)"));
}

QString QtViewerDialogs::chooseFolder(QWidget* parent, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("select bill's directory"),
                                             folder, QFileDialog::ShowDirsOnly);
}

std::optional<SaveTarget> QtViewerDialogs::chooseSaveTarget(QWidget* parent, const QString& folder,
                                                            const SaveTarget& last) {
    QStringList filters;
    for (std::size_t i = 0; i < kSaveFilters.size(); ++i) {
        filters << filterLabel(i);
    }
    // The stored filter counts from 1. A value out of range moves to the nearest end: with 3
    // filters, 0 becomes 1 and 9 becomes 3.
    const int lastFilter = std::clamp(last.filter, 1, static_cast<int>(filters.size()));
    QString selected = filters.value(lastFilter - 1);
    // Only the file name of the last save is reused: /a/x.csv with the folder /b starts at
    // /b/x.csv.
    const QString start =
        last.path.isEmpty() ? folder : QDir(folder).filePath(QFileInfo(last.path).fileName());
    // Qt wants the filters joined by ;; and uses selected both ways: it preselects that filter and
    // receives the one picked.
    const QString path =
        QFileDialog::getSaveFileName(parent, QString(), start, filters.join(";;"), &selected);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const auto filter = filters.indexOf(selected);
    // Back to counting from 1: the second label has index 1 and gives 2. A text not in the list
    // gives the first filter.
    return SaveTarget{path, filter < 0 ? 1 : static_cast<int>(filter) + 1};
}

std::optional<std::vector<Condition>> ViewerDialogs::chooseFilter(
    QWidget* parent, const CatalogueEntry& entry, std::size_t column,
    const std::vector<Condition>& current) {
    return FilterDialog::ask(parent, entry, column, current);
}

void ViewerDialogs::showValueCounts(QWidget* parent, const QString& column,
                                    const ValueCounts& counts) {
    // The dialog outlives this call, so it is made on the heap and deletes itself when closed.
    auto* dialog = new ValueCountsDialog(column, counts, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // An empty std::function would throw when called. The connection holds a copy, so a handler
    // set later reaches only dialogs opened after that.
    if (valueChosen_) {
        QObject::connect(dialog, &ValueCountsDialog::valueChosen, dialog, valueChosen_);
    }
    dialog->show();
}

std::optional<std::vector<SortKey>> ViewerDialogs::chooseSort(QWidget* parent,
                                                              const std::vector<QString>& titles,
                                                              const std::vector<SortKey>& current,
                                                              std::size_t column) {
    return SortDialog::ask(parent, titles, current, column);
}

std::optional<std::vector<bool>> ViewerDialogs::chooseColumns(QWidget* parent,
                                                              const std::vector<QString>& titles,
                                                              const std::vector<bool>& shown) {
    return ColumnsDialog::ask(parent, titles, shown);
}

void ViewerDialogs::showText(QWidget* parent, const QString& title, const QString& text) {
    TextDialog dialog(title, text, {}, parent);
    dialog.exec();
}

bool ViewerDialogs::confirm(QWidget* parent, const QString& title, const QString& text,
                            const QString& accept) {
    TextDialog dialog(title, text, accept, parent);
    // Cancelling gives a different result code and so counts as a no.
    return dialog.exec() == QDialog::Accepted;
}

void QtViewerDialogs::showError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("Tallyscope"), text);
}

}  // namespace tallyscope::gui
