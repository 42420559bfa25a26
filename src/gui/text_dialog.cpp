/*
 * Shows a text in a read-only, fixed-width view with Copy and Close. When `accept` is not empty, a
 * further button ends the dialog as accepted, so the result of exec tells that choice from
 * closing.
 */
#include "gui/text_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyscope::gui {

TextDialog::TextDialog(const QString& title, const QString& text, const QString& accept,
                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TextDialog"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* view = new QPlainTextEdit(text, this);
    view->setObjectName(QStringLiteral("textDialogText"));
    view->setReadOnly(true);
    // Without wrapping, and in a fixed-width font, indented and aligned text keeps its shape; long
    // lines scroll.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    // Copies the whole text whatever is selected in the view. The action role leaves the dialog
    // open.
    connect(copy, &QPushButton::clicked, this,
            [text] { QGuiApplication::clipboard()->setText(text); });
    if (!accept.isEmpty()) {
        QPushButton* yes = buttons->addButton(accept, QDialogButtonBox::AcceptRole);
        // Enter then accepts.
        yes->setDefault(true);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Close has the reject role, so it arrives here.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 480);
}

}  // namespace tallyscope::gui
