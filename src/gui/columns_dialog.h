// The columns dialog: a checked list of the titles, to choose which columns show.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

class QListWidget;

namespace tallyscope::gui {

class ColumnsDialog : public QDialog {
    Q_OBJECT

  public:
    ColumnsDialog(const std::vector<QString>& titles, const std::vector<bool>& shown,
                  QWidget* parent = nullptr);

    // One flag per column; at least one column always shows.
    std::vector<bool> shown() const;

    static std::optional<std::vector<bool>> ask(QWidget* parent, const std::vector<QString>& titles,
                                                const std::vector<bool>& shown);

  private:
    void checkAll(bool on);

    QListWidget* list_ = nullptr;
};

}  // namespace tallyscope::gui
