/*
 * Gathers what to look for and where, and leaves the search itself to whoever listens to
 * findRequested. Enter and the two arrow buttons emit that signal with a direction, and the
 * listener can read text() and column() for the details and answer through setNote(). Closing, by
 * button or by Escape, hides the bar before closed() is emitted. The column list has "All columns"
 * in front of the titles, so its indices are one higher than column indices.
 */
#include "gui/find_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tallyscope::gui {

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FindBar"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("findText"));
    text_->setPlaceholderText(tr("Find"));
    text_->setClearButtonEnabled(true);
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("findColumn"));
    column_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    column_->setMinimumContentsLength(10);
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("findPrevious"));
    previous->setText(QStringLiteral("▲"));
    previous->setToolTip(tr("Find previous (Shift+F3)"));
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("findNext"));
    next->setText(QStringLiteral("▼"));
    next->setToolTip(tr("Find next (F3)"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr("Close (Esc)"));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("findNote"));
    line->addWidget(text_, 3);
    line->addWidget(column_, 2);
    line->addWidget(previous);
    line->addWidget(next);
    line->addWidget(note_, 2);
    line->addWidget(close);
    // The flag means backward: Enter and the next button send false, the previous button sends
    // true.
    connect(text_, &QLineEdit::returnPressed, this, [this] { emit findRequested(false); });
    connect(next, &QToolButton::clicked, this, [this] { emit findRequested(false); });
    connect(previous, &QToolButton::clicked, this, [this] { emit findRequested(true); });
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    // Puts "All columns" into the list at once, so that the bar can be used before any titles are
    // known.
    setTitles({});
}

// Rebuilds the list but keeps the chosen position, not the chosen title: index 2 stays index 2
// even if another title now stands there. An index past the new end falls back to "All columns".
// The index must be read before clear(), which resets it.
void FindBar::setTitles(const std::vector<QString>& titles) {
    const int keep = column_->currentIndex();
    column_->clear();
    column_->addItem(tr("All columns"));
    for (const QString& title : titles) {
        column_->addItem(title);
    }
    column_->setCurrentIndex(keep >= 0 && keep < column_->count() ? keep : 0);
}

void FindBar::open() {
    show();
    raise();
    text_->setFocus();
    text_->selectAll();
}

QString FindBar::text() const {
    return text_->text();
}

void FindBar::setText(const QString& text) {
    text_->setText(text);
}

// Index 0 is "All columns" and -1 means no choice; both give nullopt. Index 3 is column 2.
std::optional<std::size_t> FindBar::column() const {
    const int index = column_->currentIndex();
    if (index <= 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index - 1);
}

// The inverse of column(): column 2 selects index 3, and nullopt selects index 0.
void FindBar::setColumn(std::optional<std::size_t> column) {
    column_->setCurrentIndex(column ? static_cast<int>(*column) + 1 : 0);
}

void FindBar::setNote(const QString& note) {
    note_->setText(note);
}

// Gets the keys that the focused child widget did not use. Escape ends here; other keys go to the
// base class, which lets them travel on to the parent.
void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        emit closed();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tallyscope::gui
