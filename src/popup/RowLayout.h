#pragma once

#include "popup/AdaptiveActionRow.h"
#include "popup/RowItem.h"
#include "popup/TrustedHeightRow.h"

#include <QLayout>
#include <QList>

#include <vector>

namespace quillfern {

// A button row (AdaptiveActionRow or TrustedHeightRow) as a Qt layout. It has height-for-width, so
// a parent gives a stacked row its height; it is never narrower than its widest item. The row's
// own spacing values make the gaps (QLayout's spacing is not used); contents margins start at 0.
// Hidden widgets take no place. Cell edges are rounded to whole pixels so that cells tile.
template <typename Row>
class RowLayout final : public QLayout {
public:
    explicit RowLayout(Row row, QWidget* parent = nullptr);
    ~RowLayout() override;

    const Row& row() const { return row_; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QLayoutItem*> shownItems() const;
    std::vector<RowItem> measured(const std::vector<QLayoutItem*>& items) const;
    QSize withMargins(const QSizeF& size) const;

    Row row_;
    QList<QLayoutItem*> items_;
};

using AdaptiveActionRowLayout = RowLayout<AdaptiveActionRow>;
using TrustedHeightRowLayout = RowLayout<TrustedHeightRow>;

extern template class RowLayout<AdaptiveActionRow>;
extern template class RowLayout<TrustedHeightRow>;

// `frame` in whole pixels by rounding its edges rather than its size: cells computed side by side
// then tile, keeping their gaps, with no pixel lost or shared between neighbours.
QRect tiledRect(const QRectF& frame);

} // namespace quillfern
