/*
 * Edits an ordered list of sort keys and hands it back as a value. The key vector is the state
 * that counts: Add, Remove, Reverse, Up and Down change it and then have showKeys rebuild the list
 * widget, so a list row is also an index into the keys. OK and File order both accept the dialog,
 * and ask then returns a copy of the keys; a dismissed dialog gives nullopt, which keeps it
 * distinct from an accepted empty list.
 */
#include "gui/sort_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

namespace tallyscope::gui {

SortDialog::SortDialog(const std::vector<QString>& titles, const std::vector<SortKey>& current,
                       std::size_t column, QWidget* parent)
    : QDialog(parent), titles_(titles) {
    setObjectName(QStringLiteral("SortDialog"));
    setWindowTitle(tr("Sort"));
    auto* layout = new QGridLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("sortKeys"));
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("sortColumn"));
    for (const QString& title : titles_) {
        column_->addItem(title);
    }
    descending_ = new QCheckBox(tr("Descending"), this);
    descending_->setObjectName(QStringLiteral("sortDescending"));
    auto* add = new QPushButton(tr("Add key"), this);
    auto* remove = new QPushButton(tr("Remove"), this);
    auto* up = new QPushButton(tr("Up"), this);
    auto* down = new QPushButton(tr("Down"), this);
    auto* reverse = new QPushButton(tr("Reverse"), this);
    for (QPushButton* button : {add, remove, up, down, reverse}) {
        // Push buttons in a QDialog are auto-default, so Enter would press the one with the focus;
        // with that off, Enter is left to the button box.
        button->setAutoDefault(false);
    }
    layout->addWidget(column_, 0, 0);
    layout->addWidget(descending_, 0, 1);
    layout->addWidget(add, 0, 2);
    layout->addWidget(list_, 1, 0, 4, 2);
    layout->addWidget(up, 1, 2);
    layout->addWidget(down, 2, 2);
    layout->addWidget(reverse, 3, 2);
    layout->addWidget(remove, 4, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* fileOrder = buttons->addButton(tr("File order"), QDialogButtonBox::ResetRole);
    layout->addWidget(buttons, 5, 0, 1, 3);
    connect(add, &QPushButton::clicked, this, [this] {
        // An empty combo box reports -1; the clamp to 0 keeps the cast from wrapping to a huge
        // column number.
        const auto column = static_cast<std::size_t>(std::max(0, column_->currentIndex()));
        // A column may be a key only once, so its old key goes first and the new one joins at the
        // end: keys 2, 5 with 2 added again become 5, 2.
        std::erase_if(keys_, [column](const SortKey& key) { return key.column == column; });
        keys_.push_back({column, descending_->isChecked()});
        showKeys(static_cast<int>(keys_.size()) - 1);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = list_->currentRow();
        if (row >= 0 && row < static_cast<int>(keys_.size())) {
            keys_.erase(keys_.begin() + row);
            // The same row now holds the next key. Removing the last of three gives min(2, 1) = 1,
            // and removing the only key gives min(0, -1) = -1, which selects nothing.
            showKeys(std::min(row, static_cast<int>(keys_.size()) - 1));
        }
    });
    connect(reverse, &QPushButton::clicked, this, [this] {
        const int row = list_->currentRow();
        if (row >= 0 && row < static_cast<int>(keys_.size())) {
            keys_[static_cast<std::size_t>(row)].descending ^= true;
            showKeys(row);
        }
    });
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    // A button with the reset role triggers neither accepted nor rejected of the box, so it clears
    // the keys and accepts by itself.
    connect(fileOrder, &QPushButton::clicked, this, [this] {
        keys_.clear();
        accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (column < titles_.size()) {
        column_->setCurrentIndex(static_cast<int>(column));
    }
    // A column beyond the titles adds no key of its own: the list then starts empty when there is
    // no current sort.
    setKeys(current.empty() && column < titles_.size() ? std::vector<SortKey>{{column, false}}
                                                       : current);
    resize(460, 320);
}

void SortDialog::setKeys(std::vector<SortKey> keys) {
    keys_ = std::move(keys);
    showKeys(keys_.empty() ? -1 : 0);
}

void SortDialog::showKeys(int select) {
    list_->clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const SortKey& key = keys_[i];
        // A key whose column has no title still gets a row, with the title blank, so that rows and
        // keys stay in step.
        const QString title = key.column < titles_.size() ? titles_[key.column] : QString();
        list_->addItem(QStringLiteral("%1. %2 %3")
                           .arg(i + 1)
                           .arg(title)
                           .arg(key.descending ? tr("descending") : tr("ascending")));
    }
    // clear() dropped the selection; setting it again lets repeated clicks on Up or Down carry the
    // same key along.
    list_->setCurrentRow(select);
}

void SortDialog::move(int by) {
    const int row = list_->currentRow();
    const int to = row + by;
    // With nothing selected row is -1 and Down would give 0, a valid target, so row is tested as
    // well as the target.
    if (row < 0 || to < 0 || to >= static_cast<int>(keys_.size())) {
        return;
    }
    std::swap(keys_[static_cast<std::size_t>(row)], keys_[static_cast<std::size_t>(to)]);
    showKeys(to);
}

std::optional<std::vector<SortKey>> SortDialog::ask(QWidget* parent,
                                                    const std::vector<QString>& titles,
                                                    const std::vector<SortKey>& current,
                                                    std::size_t column) {
    SortDialog dialog(titles, current, column, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.keys();
}

}  // namespace tallyscope::gui
