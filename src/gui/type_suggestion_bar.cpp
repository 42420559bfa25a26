/*
 * Detects a file's type in the background and offers a better fitting one in a bar that is
 * otherwise hidden. checkFile clears the old offer, runs the detection as a job and hands the
 * outcome to offer, which shows the bar only when it gets an entry. suggestion_ is the state they
 * share: offer sets it, dismiss clears it, and the reopen button reads it to emit reopenAs.
 */
#include "gui/type_suggestion_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <optional>
#include <span>

#include "detect/detect.h"

namespace tallyscope::gui {
namespace {

QString entryText(const CatalogueEntry& entry) {
    return QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
}

struct Suggestion {
    const CatalogueEntry* entry = nullptr;
    int score = 0;
};

}  // namespace

TypeSuggestionBar::TypeSuggestionBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TypeSuggestionBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setAutoFillBackground(true);
    QPalette tint = palette();
    tint.setColor(QPalette::Window, QColor(255, 244, 206));
    tint.setColor(QPalette::WindowText, QColor(32, 32, 32));
    setPalette(tint);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    reopen_ = new QPushButton(tr("&Reopen with this type"), this);
    reopen_->setObjectName(QStringLiteral("ReopenButton"));
    reopen_->setAutoDefault(false);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("\u00D7"));
    close_->setToolTip(tr("Keep the chosen type"));
    close_->setAutoRaise(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 2, 1);
    row->addWidget(label_, 1);
    row->addWidget(reopen_);
    row->addWidget(close_);
    connect(reopen_, &QPushButton::clicked, this, [this] {
        if (suggestion_) {
            // The index is read first, since dismiss sets suggestion_ to null.
            const int index = suggestion_->index;
            dismiss();
            emit reopenAs(index);
        }
    });
    connect(close_, &QToolButton::clicked, this, &TypeSuggestionBar::dismiss);
    // Hidden explicitly, so that isHidden() is true from the start and a first dismiss emits no
    // visibilityChanged.
    hide();
}

void TypeSuggestionBar::checkFile(const std::string& path, const CatalogueEntry& chosen,
                                  const DecodeContext& context) {
    dismiss();
    // Taken here, on the window thread that may add types, and read on the working one.
    const std::span<const CatalogueEntry> entries(Catalogue());
    // The job fills this and the closing function reads it. The entry stays null when detection
    // throws or finds no better type; checked is emitted even then.
    auto result = std::make_shared<Suggestion>();
    // chosen is captured by reference and must stay valid until the job ends; path and context are
    // copies.
    jobs_.start(
        [result, path, entries, &chosen, context](WorkProgress&) {
            try {
                const Detection detection = detectFile(path, context, entries);
                if (const TypeCandidate* other =
                        betterType(detection, chosen, context.networkOrder)) {
                    result->entry = other->entries.front();
                    result->score = other->score;
                }
            } catch (const std::exception&) {
                // a file that cannot be read offers nothing
            }
        },
        [this, result] {
            offer(result->entry, result->score);
            emit checked();
        });
}

void TypeSuggestionBar::dismiss() {
    jobs_.drop();
    suggestion_ = nullptr;
    // Unlike isVisible(), isHidden() does not depend on the parent being shown, so an offer made
    // before the window appears is withdrawn too.
    if (!isHidden()) {
        hide();
        emit visibilityChanged(false);
    }
}

void TypeSuggestionBar::offer(const CatalogueEntry* entry, int score) {
    suggestion_ = entry;
    if (!entry) {
        return;
    }
    label_->setText(tr("This file looks like %1 (score %2)").arg(entryText(*entry)).arg(score));
    reopen_->setToolTip(tr("Reopen the file as %1").arg(entryText(*entry)));
    show();
    emit visibilityChanged(true);
}

QString TypeSuggestionBar::text() const {
    return suggestion_ ? label_->text() : QString();
}

}  // namespace tallyscope::gui
