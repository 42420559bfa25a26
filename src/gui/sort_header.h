// The grid's column titles, marked with the sort keys in force: an arrow for the direction and
// the key's rank ("▲1", "▼2").
#pragma once

#include <QHeaderView>
#include <vector>

#include "query/sort.h"

namespace tallyscope::gui {

class SortHeader : public QHeaderView {
    Q_OBJECT

  public:
    explicit SortHeader(QWidget* parent = nullptr);

    void setSortKeys(std::vector<SortKey> keys);
    // The mark drawn in the column's title; empty when the column is no key.
    QString markText(int logicalIndex) const;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

  private:
    std::vector<SortKey> keys_;
};

}  // namespace tallyscope::gui
