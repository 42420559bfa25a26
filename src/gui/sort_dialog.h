// The sort dialog: the keys in order, each a column and a direction; the first key sorts first.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "query/sort.h"

class QListWidget;
class QComboBox;
class QCheckBox;

namespace tallyscope::gui {

class SortDialog : public QDialog {
    Q_OBJECT

  public:
    // Starts with `current`, or with `column` ascending when no sort is in force.
    SortDialog(const std::vector<QString>& titles, const std::vector<SortKey>& current,
               std::size_t column, QWidget* parent = nullptr);

    std::vector<SortKey> keys() const { return keys_; }
    void setKeys(std::vector<SortKey> keys);

    // Shows the dialog; nullopt when cancelled, an empty list for file order.
    static std::optional<std::vector<SortKey>> ask(QWidget* parent,
                                                   const std::vector<QString>& titles,
                                                   const std::vector<SortKey>& current,
                                                   std::size_t column);

  private:
    void showKeys(int select);
    void move(int by);

    std::vector<QString> titles_;
    std::vector<SortKey> keys_;
    QListWidget* list_ = nullptr;
    QComboBox* column_ = nullptr;
    QCheckBox* descending_ = nullptr;
};

}  // namespace tallyscope::gui
