// The filter dialog: conditions on columns, all of which a row must meet.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "query/condition.h"
#include "reader/catalogue.h"

class QCheckBox;
class QVBoxLayout;

namespace tallyscope::gui {

class FilterDialog : public QDialog {
    Q_OBJECT

  public:
    // Starts with the conditions in force, or with one on `column` when there are none.
    FilterDialog(const CatalogueEntry& entry, std::size_t column,
                 const std::vector<Condition>& current, QWidget* parent = nullptr);

    // The conditions as the dialog shows them; rows without a value are left out, except for
    // "is empty" and "is not empty".
    std::vector<Condition> conditions() const;
    void addCondition(const Condition& condition);
    void clearConditions();

    // Shows the dialog; nullopt when cancelled, an empty list for "every row".
    static std::optional<std::vector<Condition>> ask(QWidget* parent, const CatalogueEntry& entry,
                                                     std::size_t column,
                                                     const std::vector<Condition>& current);

  private:
    const CatalogueEntry& entry_;
    QVBoxLayout* rows_ = nullptr;
    QCheckBox* ignoreCase_ = nullptr;
};

// The operators the dialog offers, in its list's order, with their texts.
struct FilterOperator {
    const char* text;
    Match match;
    bool negated;
};
const std::vector<FilterOperator>& filterOperators();

}  // namespace tallyscope::gui
