/*
 * Lays out equal-width columns that take the first item's ideal height when sizing and fill the
 * given bounds when placing.
 */
#include "popup/TrustedHeightRow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillfern {

QSizeF TrustedHeightRow::sizeThatFits(std::optional<double> proposedWidth, const std::vector<RowItem>& items) const
{
    if (items.empty())
        return {proposedWidth && std::isfinite(*proposedWidth) ? *proposedWidth : 0.0, 0.0};
    const double height = items.front().idealSize.height();
    if (proposedWidth && std::isfinite(*proposedWidth))
        return {*proposedWidth, height};
    const auto n = static_cast<double>(items.size());
    // With no finite width offered, every column takes the widest ideal width: widths 80 and 100
    // give 100 × 2 + 8 = 208.
    return {widestIdealWidth(items) * n + spacing * (n - 1), height};
}

std::vector<QRectF> TrustedHeightRow::placeSubviews(const QRectF& bounds, const std::vector<RowItem>& items) const
{
    std::vector<QRectF> frames;
    const std::size_t count = items.size();
    if (count == 0)
        return frames;
    const auto n = static_cast<double>(count);
    // For bounds 300 wide, 3 items and spacing 8, a column is (300 − 16) / 3 ≈ 94.67, at offsets
    // 0, 102.67 and 205.33.
    const double column = std::max(0.0, (bounds.width() - spacing * (n - 1)) / n);
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        frames.emplace_back(bounds.x() + static_cast<double>(i) * (column + spacing), bounds.y(), column, bounds.height());
    return frames;
}

} // namespace quillfern
