#pragma once

#include "popup/RowItem.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace quillfern {

// Equal columns side by side, as tall as the first item's ideal height: for a row of one-line
// buttons whose labels may be cut short rather than wrap. Lengths in points, y grows downwards.
// RowLayout puts it into a QLayout.
struct TrustedHeightRow {
    double spacing = 8;

    // Width: the offered one, else (none or infinite) the widest ideal width times the count plus
    // the gaps. Height: the first item's ideal height; the offered height is not asked.
    QSizeF sizeThatFits(std::optional<double> proposedWidth, const std::vector<RowItem>& items) const;
    // One equal column per item filling `bounds`, left to right; a column is never narrower than 0.
    std::vector<QRectF> placeSubviews(const QRectF& bounds, const std::vector<RowItem>& items) const;
};

} // namespace quillfern
