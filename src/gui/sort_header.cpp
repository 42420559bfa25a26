/*
 * Paints a sort mark at the right end of the titles of the key columns. setSortKeys replaces the
 * keys and asks for a repaint; paintSection and sectionSizeFromContents both take the mark from
 * markText and measure it alike, so the width asked for has room for the title and the mark.
 */
#include "gui/sort_header.h"

#include <QPainter>

namespace tallyscope::gui {
namespace {

constexpr int kMarkMargin = 3;

}  // namespace

SortHeader::SortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);  // a click on a title selects its column, as the grid's own does
}

void SortHeader::setSortKeys(std::vector<SortKey> keys) {
    keys_ = std::move(keys);
    // The sections are painted on the viewport, so the update has to be asked of it and not of the
    // header.
    viewport()->update();
}

QString SortHeader::markText(int logicalIndex) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (static_cast<int>(keys_[i].column) == logicalIndex) {
            return (keys_[i].descending ? QStringLiteral("▼") : QStringLiteral("▲")) +
                   QString::number(i + 1);
        }
    }
    return {};
}

void SortHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The base class paints first; the mark would be covered by the title's background otherwise.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    const QString mark = markText(logicalIndex);
    if (mark.isEmpty() || !rect.isValid()) {
        return;
    }
    painter->save();
    const QRect area = rect.adjusted(0, 0, -kMarkMargin, 0);
    // One margin on each side of the text: a mark 14 pixels wide gets a patch of 14 + 2 * 3 = 20.
    const int width = painter->fontMetrics().horizontalAdvance(mark) + 2 * kMarkMargin;
    // The mark lies over the title's end, on the title's own background.
    const QRect behind(area.right() - width, rect.top() + 1, width, rect.height() - 2);
    painter->fillRect(behind, palette().button());
    painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, mark);
    painter->restore();
}

QSize SortHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString mark = markText(logicalIndex);
    if (!mark.isEmpty()) {
        // The same sum as in paintSection; change both together or a section fitted to its
        // contents hides the end of its title.
        size.rwidth() += fontMetrics().horizontalAdvance(mark) + 2 * kMarkMargin;
    }
    return size;
}

}  // namespace tallyscope::gui
