/*
 * Adapts a row arranger (AdaptiveActionRow or TrustedHeightRow) to QLayout. Each size query and
 * setGeometry first drops empty items, then wraps the rest as RowItems whose height callback asks
 * the QLayoutItem, and hands them to the row. Sizes get the contents margins added and are rounded
 * up, while placed frames are rounded edge by edge. The layout owns its QLayoutItems, and the
 * explicit instantiations at the end supply the two row kinds the header declares extern.
 */
#include "popup/RowLayout.h"

#include <QLayoutItem>

#include <algorithm>
#include <cmath>

namespace quillfern {
namespace {

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int roundedToPixel(double value)
{
    return static_cast<int>(std::lround(value));
}

// The fallback to the size hint's height lives here because every measured RowItem gets a
// callback, so RowItem::heightAt never uses its own fallback.
double heightAtWidth(const QLayoutItem& item, double width)
{
    if (!item.hasHeightForWidth())
        return item.sizeHint().height();
    return item.heightForWidth(roundedToPixel(width));
}

} // namespace

QRect tiledRect(const QRectF& frame)
{
    const int left = roundedToPixel(frame.x());
    const int top = roundedToPixel(frame.y());
    // For x 10.4 and width 20.3, left is 10 and the right edge lround(30.7) is 31, so the width is
    // 21; a neighbour at 38.7 starts at 39, keeping the gap of 8.
    return QRect(left, top, roundedToPixel(frame.x() + frame.width()) - left,
                 roundedToPixel(frame.y() + frame.height()) - top);
}

template <typename Row>
RowLayout<Row>::RowLayout(Row row, QWidget* parent) : QLayout(parent), row_(std::move(row))
{
    setContentsMargins(0, 0, 0, 0);
}

template <typename Row>
RowLayout<Row>::~RowLayout()
{
    // The items, not their widgets: those belong to the parent widget.
    qDeleteAll(items_);
}

template <typename Row>
void RowLayout<Row>::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

template <typename Row>
QLayoutItem* RowLayout<Row>::itemAt(int index) const
{
    // QList::value returns nullptr for an index out of range, which is how QLayout learns the item
    // list has ended.
    return items_.value(index);
}

template <typename Row>
QLayoutItem* RowLayout<Row>::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

template <typename Row>
int RowLayout<Row>::count() const
{
    return static_cast<int>(items_.size());
}

template <typename Row>
std::vector<QLayoutItem*> RowLayout<Row>::shownItems() const
{
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            shown.push_back(item);
    }
    return shown;
}

template <typename Row>
std::vector<RowItem> RowLayout<Row>::measured(const std::vector<QLayoutItem*>& items) const
{
    std::vector<RowItem> result;
    result.reserve(items.size());
    for (const QLayoutItem* item : items)
        result.push_back({QSizeF(item->sizeHint()), [item](double width) { return heightAtWidth(*item, width); }});
    return result;
}

template <typename Row>
QSize RowLayout<Row>::withMargins(const QSizeF& size) const
{
    const QMargins margins = contentsMargins();
    // Rounding up keeps a fractional size from losing a pixel: 120.2 becomes 121 before the
    // margins are added.
    return QSize(static_cast<int>(std::ceil(size.width())) + margins.left() + margins.right(),
                 static_cast<int>(std::ceil(size.height())) + margins.top() + margins.bottom());
}

template <typename Row>
QSize RowLayout<Row>::sizeHint() const
{
    return withMargins(row_.sizeThatFits(std::nullopt, measured(shownItems())));
}

template <typename Row>
QSize RowLayout<Row>::minimumSize() const
{
    // The height at this narrowest width comes from heightForWidth; the least height is one line's.
    const std::vector<RowItem> items = measured(shownItems());
    return withMargins(QSizeF(widestIdealWidth(items), row_.sizeThatFits(std::nullopt, items).height()));
}

template <typename Row>
Qt::Orientations RowLayout<Row>::expandingDirections() const
{
    return Qt::Horizontal;
}

template <typename Row>
bool RowLayout<Row>::hasHeightForWidth() const
{
    return true;
}

template <typename Row>
int RowLayout<Row>::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Clamped at 0 so margins wider than the offered width never pass a negative width to the row.
    const double inner = std::max(0, width - margins.left() - margins.right());
    return withMargins(row_.sizeThatFits(inner, measured(shownItems()))).height();
}

template <typename Row>
void RowLayout<Row>::setGeometry(const QRect& rect)
{
    // The base call must come first because it stores the rect that contentsRect reads on the next
    // line.
    QLayout::setGeometry(rect);
    const std::vector<QLayoutItem*> shown = shownItems();
    const std::vector<QRectF> frames = row_.placeSubviews(QRectF(contentsRect()), measured(shown));
    // Stops at the shorter of the two lists, so a row returning fewer frames leaves the remaining
    // items where they were.
    for (std::size_t i = 0; i < shown.size() && i < frames.size(); ++i)
        shown[i]->setGeometry(tiledRect(frames[i]));
}

template class RowLayout<AdaptiveActionRow>;
template class RowLayout<TrustedHeightRow>;

} // namespace quillfern
