/*
 * Shows a column's value counts in a table and turns a double-click or Enter on a row into a
 * valueChosen signal. The constructor fills the table and puts event filters on it; eventFilter
 * finds the row, and choose maps it back to counts_ by index, so table rows and counts_.values
 * must stay in the same order. csvText builds the text for both the clipboard and the saved file,
 * as GBK bytes.
 */
#include "gui/value_counts_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "export/output.h"
#include "gui/gbk_text.h"

namespace tallyscope::gui {
namespace {

// A CSV field, quoted when it holds a separator, a quote or a line break.
void appendCsvField(std::string_view field, std::string& out) {
    // Testing single bytes works for GBK too: the second byte of a two-byte character is 0x40 or
    // higher, so it cannot equal a comma, a quote or a line break.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// Ctrl is tested first, so Ctrl+Shift gives Not; with neither key the choice is Only.
ValueChoice choiceOf(Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) {
        return ValueChoice::Not;
    }
    return modifiers & Qt::ShiftModifier ? ValueChoice::Also : ValueChoice::Only;
}

}  // namespace

// The share is a fraction of 1: 0.125 gives "12.50%".
QString shareText(double share) {
    return QString::number(share * 100.0, 'f', 2) + u'%';
}

QString valueCountsSummary(const QString& column, const ValueCounts& counts) {
    QString text = QObject::tr("%1: %2 records, %3 distinct values")
                       .arg(column)
                       .arg(counts.rows)
                       .arg(counts.distinct);
    // The list may hold fewer values than were found: with 1000 listed of 2500 distinct, the text
    // adds that the 1000 most frequent are shown.
    if (counts.values.size() < counts.distinct) {
        text += QObject::tr(", the %1 most frequent shown").arg(counts.values.size());
    }
    return text;
}

// Keeps its own copy of the counts, since the dialog can stay open after the caller's object is
// gone.
ValueCountsDialog::ValueCountsDialog(const QString& column, const ValueCounts& counts,
                                     QWidget* parent)
    : QDialog(parent), counts_(counts), column_(column) {
    setObjectName(QStringLiteral("ValueCountsDialog"));
    setWindowTitle(tr("Value counts of %1").arg(column));
    auto* layout = new QVBoxLayout(this);
    auto* summary = new QLabel(valueCountsSummary(column, counts), this);
    summary->setObjectName(QStringLiteral("valueCountsSummary"));
    layout->addWidget(summary);
    table_ = new QTableWidget(static_cast<int>(counts.values.size()), 3, this);
    table_->setObjectName(QStringLiteral("valueCounts"));
    table_->setHorizontalHeaderLabels({tr("Value"), tr("Count"), tr("Share")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    for (int r = 0; r < table_->rowCount(); ++r) {
        const ValueCount& value = counts.values[static_cast<std::size_t>(r)];
        table_->setItem(r, 0, new QTableWidgetItem(fromGbk(value.value)));
        auto* count = new QTableWidgetItem(QString::number(value.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, 1, count);
        auto* share = new QTableWidgetItem(shareText(value.share));
        share->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, 2, share);
    }
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Key presses arrive at the table but mouse events at its viewport, so both need the filter.
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    layout->addWidget(table_);
    auto* hint = new QLabel(
        tr("Double-click or Enter: show only that value; with Shift: add it; with Ctrl: leave "
           "it out."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("valueCountsCopy"));
    QPushButton* save = buttons->addButton(tr("Save as CSV…"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("valueCountsSave"));
    for (QPushButton* button : {copy, save}) {
        // Push buttons in a QDialog are auto-default, so without this Enter could press Copy or
        // Save.
        button->setAutoDefault(false);
    }
    connect(copy, &QPushButton::clicked, this, [this] {
        const std::string text = csvText();
        // The clipboard takes Unicode text, so the GBK bytes are decoded first.
        QGuiApplication::clipboard()->setText(fromGbk(text));
    });
    connect(save, &QPushButton::clicked, this, &ValueCountsDialog::askSaveCsv);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 440);
}

bool ValueCountsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the viewport, as rowAt expects. Below the last row it gives
        // -1, and the event is passed on.
        const int row = table_->rowAt(mouse->position().toPoint().y());
        if (row >= 0) {
            choose(row, mouse->modifiers());
            return true;
        }
    } else if (watched == table_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            table_->currentRow() >= 0) {
            choose(table_->currentRow(), key->modifiers());
            // Consumed here, so that Enter does not travel on to the dialog and press a default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ValueCountsDialog::choose(int row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row >= static_cast<int>(counts_.values.size())) {
        return;
    }
    emit valueChosen(counts_.values[static_cast<std::size_t>(row)].value, choiceOf(modifiers));
}

std::string ValueCountsDialog::csvText() const {
    std::string text;
    // The title is converted because the values are GBK already; this keeps the text in one
    // encoding.
    appendCsvField(toGbk(column_), text);
    text += ",count,share\r\n";
    for (const ValueCount& value : counts_.values) {
        appendCsvField(value.value, text);
        // Numbers and percentages need no quoting: the value ab with count 3 and share 0.125 gives
        // ab,3,12.50% and a line end.
        text +=
            ',' + std::to_string(value.count) + ',' + shareText(value.share).toStdString() + "\r\n";
    }
    return text;
}

std::optional<QString> ValueCountsDialog::saveCsv(const QString& path) const {
    try {
        // commit comes last, once the whole text is written. An exception from any of these steps
        // becomes the returned message.
        FileOutput out(QFile::encodeName(path).toStdString());
        out.write(csvText());
        out.commit();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

void ValueCountsDialog::askSaveCsv() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save value counts"), QString(),
                                                      tr("CSV files (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    if (const auto error = saveCsv(path)) {
        QMessageBox::critical(this, QStringLiteral("Tallyscope"), *error);
    }
}

}  // namespace tallyscope::gui
