// The bar above the grid that names the type a file looks like when the chosen type fits it
// poorly, with a button that reopens the file with that type.
#pragma once

#include <QFrame>
#include <QString>
#include <string>

#include "gui/background_jobs.h"
#include "reader/catalogue.h"
#include "records/decode_context.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tallyscope::gui {

class TypeSuggestionBar : public QFrame {
    Q_OBJECT

  public:
    explicit TypeSuggestionBar(QWidget* parent = nullptr);

    // Hides the bar, then detects the type of `path` off the window thread and shows the bar
    // when `chosen` fits the file poorly and another type fits it well. A check still running
    // is forgotten.
    void checkFile(const std::string& path, const CatalogueEntry& chosen,
                   const DecodeContext& context);
    // Hides the bar and forgets a check still running.
    void dismiss();

    // The entry the bar offers; nullptr while it is hidden.
    const CatalogueEntry* suggestion() const { return suggestion_; }
    QString text() const;
    QPushButton* reopenButton() const { return reopen_; }

  signals:
    // The user asked to reopen the file with this catalogue entry.
    void reopenAs(int catalogueIndex);
    // A check has ended, whether or not the bar is shown.
    void checked();
    void visibilityChanged(bool shown);

  private:
    void offer(const CatalogueEntry* entry, int score);

    QLabel* label_ = nullptr;
    QPushButton* reopen_ = nullptr;
    QToolButton* close_ = nullptr;
    const CatalogueEntry* suggestion_ = nullptr;
    BackgroundJobs jobs_;  // a check that a newer one replaces is dropped unseen
};

}  // namespace tallyscope::gui
