/*
 * Lets the user edit a list of filter conditions, one row of widgets per condition, and hands the
 * result back as Condition values with GBK texts. ask() runs the dialog modally: the constructor
 * turns the present conditions into rows, the user edits them, and conditions() reads the rows
 * back from top to bottom. The table in filterOperators() ties the two directions together, since
 * an index in a row's operator list is an index in that table. The ignore-case box belongs to the
 * dialog and is applied to each condition as it is read.
 */
#include "gui/filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "gui/gbk_text.h"

namespace tallyscope::gui {
namespace {

// Between the values of "is one of"; a value holding it cannot be typed there.
constexpr QChar kValueSeparator = u'|';

// Turns the values of a OneOf condition into the text of one line edit, so that "a" and "b" show
// as "a|b". ConditionRow::condition() splits at the same separator to get them back.
QString joinedValues(const std::vector<std::string>& values) {
    QStringList texts;
    for (const std::string& value : values) {
        texts << fromGbk(value);
    }
    return texts.join(kValueSeparator);
}

// One condition: column, operator, value and a button that removes the row.
class ConditionRow : public QWidget {
  public:
    // Fills the widgets from `condition`. Its column must be a valid index into the entry's
    // titles, which FilterDialog::addCondition sees to before it makes a row.
    ConditionRow(const CatalogueEntry& entry, const Condition& condition, QWidget* parent)
        : QWidget(parent) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        column_ = new QComboBox(this);
        column_->setObjectName(QStringLiteral("filterColumn"));
        for (std::size_t c = 0; c < entry.columnCount(); ++c) {
            column_->addItem(fromGbk(entry.titles[c]));
        }
        column_->setCurrentIndex(static_cast<int>(condition.column));
        operator_ = new QComboBox(this);
        operator_->setObjectName(QStringLiteral("filterOperator"));
        const auto& operators = filterOperators();
        for (std::size_t i = 0; i < operators.size(); ++i) {
            operator_->addItem(tr(operators[i].text));
            // Match and negated together name an operator: Match::Less shows as "is less than",
            // but as "is at least" when negated. When no operator fits, the list stays on its
            // first item.
            if (operators[i].match == condition.match &&
                operators[i].negated == condition.negated) {
                operator_->setCurrentIndex(static_cast<int>(i));
            }
        }
        value_ = new QLineEdit(condition.match == Match::OneOf ? joinedValues(condition.values)
                                                               : fromGbk(condition.value),
                               this);
        value_->setObjectName(QStringLiteral("filterValue"));
        auto* remove = new QPushButton(tr("Remove"), this);
        // A push button inside a dialog is auto-default unless told otherwise, and Enter could
        // then press it.
        remove->setAutoDefault(false);
        // The button is a child of the row and is still emitting its signal here, so the row must
        // not be deleted at once. When it is destroyed, the layout drops its item and conditions()
        // no longer meets it.
        connect(remove, &QPushButton::clicked, this, &QObject::deleteLater);
        line->addWidget(column_, 2);
        line->addWidget(operator_, 2);
        line->addWidget(value_, 3);
        line->addWidget(remove);
        // The emptiness operators take no value, so the field is greyed out for them. Its text
        // stays and is usable again when another operator is chosen.
        const auto update = [this] {
            const Match match =
                filterOperators()[static_cast<std::size_t>(operator_->currentIndex())].match;
            value_->setEnabled(match != Match::Empty);
        };
        connect(operator_, &QComboBox::currentIndexChanged, this, update);
        // The operator was set before the signal was connected, so the first state of the value
        // field has to be set by hand.
        update();
    }

    // Reads the row back into a Condition, converting the typed text to GBK, the form in which
    // cells are held. A row without a value gives nullopt, unless its operator tests for
    // emptiness, and conditions() then leaves it out.
    std::optional<Condition> condition(bool ignoreCase) const {
        const FilterOperator& op =
            filterOperators()[static_cast<std::size_t>(operator_->currentIndex())];
        if (op.match != Match::Empty && value_->text().isEmpty()) {
            return std::nullopt;
        }
        Condition condition;
        condition.column = static_cast<std::size_t>(column_->currentIndex());
        condition.match = op.match;
        condition.negated = op.negated;
        condition.ignoreCase = ignoreCase;
        if (op.match == Match::OneOf) {
            // split() keeps empty parts, so "a||b" gives the three values "a", "" and "b".
            for (const QString& value : value_->text().split(kValueSeparator)) {
                condition.values.push_back(toGbk(value));
            }
        } else if (op.match != Match::Empty) {
            condition.value = toGbk(value_->text());
        }
        return condition;
    }

  private:
    QComboBox* column_;
    QComboBox* operator_;
    QLineEdit* value_;
};

}  // namespace

// The one list of operators, built on the first call and kept for the rest of the run, so
// references into it stay valid. Rows use a position in it as the combo box index, so the list box
// must be filled in this order. Each pair of match and negated must occur once, or a condition
// could not be matched to its text. "is at least" is the negation of Less: a value of 5 is not
// less than 5, so it meets "is at least 5".
const std::vector<FilterOperator>& filterOperators() {
    static const std::vector<FilterOperator> operators{
        {QT_TR_NOOP("equals"), Match::Equals, false},
        {QT_TR_NOOP("does not equal"), Match::Equals, true},
        {QT_TR_NOOP("contains"), Match::Contains, false},
        {QT_TR_NOOP("does not contain"), Match::Contains, true},
        {QT_TR_NOOP("starts with"), Match::StartsWith, false},
        {QT_TR_NOOP("does not start with"), Match::StartsWith, true},
        {QT_TR_NOOP("matches (* and ?)"), Match::Wildcard, false},
        {QT_TR_NOOP("does not match (* and ?)"), Match::Wildcard, true},
        {QT_TR_NOOP("is less than"), Match::Less, false},
        {QT_TR_NOOP("is greater than"), Match::Greater, false},
        {QT_TR_NOOP("is at least"), Match::Less, true},
        {QT_TR_NOOP("is at most"), Match::Greater, true},
        {QT_TR_NOOP("is empty"), Match::Empty, false},
        {QT_TR_NOOP("is not empty"), Match::Empty, true},
        {QT_TR_NOOP("is one of (a|b|c)"), Match::OneOf, false},
        {QT_TR_NOOP("is none of (a|b|c)"), Match::OneOf, true},
    };
    return operators;
}

// Keeps a reference to `entry`, which must therefore outlive the dialog, because rows added later
// read its titles too.
FilterDialog::FilterDialog(const CatalogueEntry& entry, std::size_t column,
                           const std::vector<Condition>& current, QWidget* parent)
    : QDialog(parent), entry_(entry) {
    setObjectName(QStringLiteral("FilterDialog"));
    setWindowTitle(tr("Filter"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Show the records that meet every condition:"), this));
    rows_ = new QVBoxLayout;
    layout->addLayout(rows_);
    auto* add = new QPushButton(tr("Add condition"), this);
    add->setAutoDefault(false);
    // `column` is captured by value, as the button is clicked long after the constructor has
    // returned. A new row thus starts on the column the dialog was opened for.
    connect(add, &QPushButton::clicked, this, [this, column] {
        Condition condition;
        condition.column = column;
        addCondition(condition);
    });
    ignoreCase_ = new QCheckBox(tr("Ignore case"), this);
    // One box stands for the whole list, so it takes its state from the first condition, and
    // conditions() gives that state to each condition it returns.
    ignoreCase_->setChecked(!current.empty() && current.front().ignoreCase);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* showAll = buttons->addButton(tr("Show all records"), QDialogButtonBox::ResetRole);
    // A button with ResetRole neither accepts nor rejects the dialog by itself. Clearing the rows
    // before accepting makes ask() return an empty list, which means no filter, and not the
    // nullopt of a cancelled dialog.
    connect(showAll, &QPushButton::clicked, this, [this] {
        clearConditions();
        accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* options = new QHBoxLayout;
    options->addWidget(add);
    options->addStretch();
    options->addWidget(ignoreCase_);
    layout->addLayout(options);
    layout->addWidget(buttons);
    if (current.empty()) {
        Condition condition;
        condition.column = column;
        addCondition(condition);
    }
    for (const Condition& condition : current) {
        addCondition(condition);
    }
    // Done after the rows are added, so that the height hint takes them into account.
    resize(620, sizeHint().height());
}

// Works on a copy, so that a column the entry lacks can be replaced by the first one. With six
// columns, a condition on index 9 shows as one on index 0, since the row's list has no item 9.
void FilterDialog::addCondition(const Condition& condition) {
    Condition shown = condition;
    if (shown.column >= entry_.columnCount()) {
        shown.column = 0;
    }
    rows_->addWidget(new ConditionRow(entry_, shown, this));
}

void FilterDialog::clearConditions() {
    // takeAt() hands over the layout item, and returns null once the layout is empty, which ends
    // the loop. Deleting an item does not delete its widget, so the row is deleted first, while
    // the item can still name it.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

std::vector<Condition> FilterDialog::conditions() const {
    std::vector<Condition> conditions;
    for (int i = 0; i < rows_->count(); ++i) {
        // ConditionRow has no Q_OBJECT macro, so dynamic_cast and not qobject_cast has to pick out
        // the rows.
        if (const auto* row = dynamic_cast<const ConditionRow*>(rows_->itemAt(i)->widget())) {
            if (auto condition = row->condition(ignoreCase_->isChecked())) {
                conditions.push_back(*condition);
            }
        }
    }
    return conditions;
}

std::optional<std::vector<Condition>> FilterDialog::ask(QWidget* parent,
                                                        const CatalogueEntry& entry,
                                                        std::size_t column,
                                                        const std::vector<Condition>& current) {
    // The dialog lives on the stack and exec() blocks until it is closed, so the rows still exist
    // when conditions() reads them.
    FilterDialog dialog(entry, column, current, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.conditions();
}

}  // namespace tallyscope::gui
