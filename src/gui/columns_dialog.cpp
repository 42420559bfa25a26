/*
 * Lets the user tick which columns are shown and returns one flag per column. List row i stands
 * for column i from filling to reading back, so the list must not be sorted or have rows removed.
 * The filter therefore only hides rows, and the check states live in the items until the dialog is
 * accepted.
 */
#include "gui/columns_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tallyscope::gui {

ColumnsDialog::ColumnsDialog(const std::vector<QString>& titles, const std::vector<bool>& shown,
                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ColumnsDialog"));
    setWindowTitle(tr("Columns"));
    auto* layout = new QVBoxLayout(this);
    auto* filter = new QLineEdit(this);
    filter->setPlaceholderText(tr("Show titles holding…"));
    filter->setClearButtonEnabled(true);
    layout->addWidget(filter);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("columnList"));
    for (std::size_t c = 0; c < titles.size(); ++c) {
        auto* item = new QListWidgetItem(QStringLiteral("%1  %2").arg(c + 1).arg(titles[c]), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A column beyond the end of the flags counts as shown.
        item->setCheckState(c < shown.size() && !shown[c] ? Qt::Unchecked : Qt::Checked);
    }
    layout->addWidget(list_);
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (int i = 0; i < list_->count(); ++i) {
            QListWidgetItem* item = list_->item(i);
            // The item's text includes its number, so typing 12 also finds column 12. An empty
            // filter matches every item and brings all rows back. Hidden items keep their check
            // state.
            item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The action role keeps the dialog open: these buttons only change ticks, which can still be
    // cancelled.
    QPushButton* all = buttons->addButton(tr("Show all"), QDialogButtonBox::ActionRole);
    QPushButton* none = buttons->addButton(tr("Hide all"), QDialogButtonBox::ActionRole);
    connect(all, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { checkAll(false); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, 480);
}

void ColumnsDialog::checkAll(bool on) {
    for (int i = 0; i < list_->count(); ++i) {
        // Only rows the filter leaves visible change, so a group of columns can be switched by
        // filtering for it first.
        if (!list_->item(i)->isHidden()) {
            list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
}

// Reads hidden rows as well, so a filter still typed in does not affect the result. With
// everything unticked, three columns give true, false, false.
std::vector<bool> ColumnsDialog::shown() const {
    std::vector<bool> flags(static_cast<std::size_t>(list_->count()));
    for (int i = 0; i < list_->count(); ++i) {
        flags[static_cast<std::size_t>(i)] = list_->item(i)->checkState() == Qt::Checked;
    }
    if (!flags.empty() && std::none_of(flags.begin(), flags.end(), [](bool on) { return on; })) {
        flags[0] = true;  // a grid with no column shows nothing to click on
    }
    return flags;
}

// Runs the dialog modally; nullopt means it was cancelled, so the caller can tell that from an
// unchanged choice.
std::optional<std::vector<bool>> ColumnsDialog::ask(QWidget* parent,
                                                    const std::vector<QString>& titles,
                                                    const std::vector<bool>& shown) {
    ColumnsDialog dialog(titles, shown, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.shown();
}

}  // namespace tallyscope::gui
