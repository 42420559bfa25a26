// A read-only text to read and copy (reports, shortcuts, about), with an optional button that
// accepts the dialog.
#pragma once

#include <QDialog>

namespace tallyscope::gui {

class TextDialog : public QDialog {
    Q_OBJECT

  public:
    // `accept` names the button that accepts; without it only Close shows.
    TextDialog(const QString& title, const QString& text, const QString& accept,
               QWidget* parent = nullptr);
};

}  // namespace tallyscope::gui
