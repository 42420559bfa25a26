// View > Mask Settings…: the masks, the key file and the tweak, asked in one dialog.
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/number_masking.h"
#include "gui/viewer_dialogs.h"

namespace tallyscope::gui {

// The dialog lives on the stack and owns its widgets, so exec must finish and the texts must be
// read before return. Cancelling gives nullopt and leaves `current` as it was. Nothing typed is
// checked here: askMaskSettings stores the result, and the rules are parsed only when
// numberMasking builds the masking.
std::optional<ViewerMaskSettings> ViewerDialogs::chooseMaskSettings(
    QWidget* parent, const ViewerMaskSettings& current) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("maskSettingsDialog"));
    dialog.setWindowTitle(QObject::tr("Mask Settings"));
    auto* form = new QFormLayout(&dialog);
    auto* ruleTexts = new QLineEdit(QString::fromStdString(current.ruleTexts), &dialog);
    ruleTexts->setObjectName(QStringLiteral("maskRules"));
    ruleTexts->setToolTip(
        QObject::tr("TARGET=METHOD, separated by blanks: a title, @ROLE or @numbers, then keep:N, "
                    "keep-last:N, hmac, ff1 or drop"));
    form->addRow(QObject::tr("&Mask:"), ruleTexts);
    auto* keyRow = new QHBoxLayout;
    auto* keyFile = new QLineEdit(QString::fromStdString(current.keyFile), &dialog);
    keyFile->setObjectName(QStringLiteral("maskKeyFile"));
    // An empty field is a valid choice: numberMasking passes it to loadMaskKey as nullopt instead
    // of as an empty path.
    keyFile->setPlaceholderText(QObject::tr("empty: $TALLYSCOPE_MASK_KEY"));
    auto* browse = new QPushButton(QObject::tr("&Browse…"), &dialog);
    // The picker starts from the path now in the field. Capturing the dialog by reference works
    // because the button is its child and cannot be clicked after it is gone. A cancelled picker
    // returns an empty path, which must not wipe the field.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, keyFile] {
        const QString path =
            QFileDialog::getOpenFileName(&dialog, QObject::tr("Key File"), keyFile->text());
        if (!path.isEmpty()) {
            keyFile->setText(path);
        }
    });
    keyRow->addWidget(keyFile);
    keyRow->addWidget(browse);
    form->addRow(QObject::tr("&Key file (hmac, ff1):"), keyRow);
    auto* tweak = new QLineEdit(QString::fromStdString(current.tweak), &dialog);
    tweak->setObjectName(QStringLiteral("maskTweak"));
    form->addRow(QObject::tr("ff1 &tweak:"), tweak);
    form->addRow(new QLabel(QObject::tr("The file is never changed: only what is shown, copied "
                                        "and saved."),
                            &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Starts from a default ViewerMaskSettings, but every field is overwritten, so an emptied rule
    // line stays empty and does not turn back into the default rule.
    ViewerMaskSettings chosen;
    chosen.ruleTexts = ruleTexts->text().toStdString();
    chosen.keyFile = keyFile->text().toStdString();
    chosen.tweak = tweak->text().toStdString();
    return chosen;
}

}  // namespace tallyscope::gui
