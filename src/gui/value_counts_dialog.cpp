#include "gui/value_counts_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/gbk_text.h"

namespace tallyscope::gui {

QString shareText(double share) {
    return QString::number(share * 100.0, 'f', 2) + u'%';
}

QString valueCountsSummary(const QString& column, const ValueCounts& counts) {
    QString text = QObject::tr("%1: %2 records, %3 distinct values")
                       .arg(column)
                       .arg(counts.rows)
                       .arg(counts.distinct);
    if (counts.values.size() < counts.distinct) {
        text += QObject::tr(", the %1 most frequent shown").arg(counts.values.size());
    }
    return text;
}

ValueCountsDialog::ValueCountsDialog(const QString& column, const ValueCounts& counts,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ValueCountsDialog"));
    setWindowTitle(tr("Value counts of %1").arg(column));
    auto* layout = new QVBoxLayout(this);
    auto* summary = new QLabel(valueCountsSummary(column, counts), this);
    summary->setObjectName(QStringLiteral("valueCountsSummary"));
    layout->addWidget(summary);
    auto* table = new QTableWidget(static_cast<int>(counts.values.size()), 3, this);
    table->setObjectName(QStringLiteral("valueCounts"));
    table->setHorizontalHeaderLabels({tr("Value"), tr("Count"), tr("Share")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int r = 0; r < table->rowCount(); ++r) {
        const ValueCount& value = counts.values[static_cast<std::size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(fromGbk(value.value)));
        auto* count = new QTableWidgetItem(QString::number(value.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(r, 1, count);
        auto* share = new QTableWidgetItem(shareText(value.share));
        share->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(r, 2, share);
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 420);
}

}  // namespace tallyscope::gui
