#pragma once

#include "popup/RowItem.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace quillfern {

// A short row of action buttons that stays on one line while it fits (a line that misses by half a
// point or less still counts) and otherwise stacks the buttons one above the other, rather than
// shrinking or clipping them. Lengths are
// in points, y grows downwards. It keeps nothing between calls: every measurement starts again
// from the buttons' ideal sizes. RowLayout puts it into a QLayout.
struct AdaptiveActionRow {
    enum class Distribution {
        equalWidths,        // every button as wide as the widest; the row is filled
        leadingAndTrailing, // own widths; all but the last packed leading, the last at the trailing edge
    };

    using Button = RowItem;

    Distribution distribution = Distribution::equalWidths;
    // Between neighbouring buttons, and between lines when stacked.
    double spacing = 8;
    // The least gap before the last button of a leadingAndTrailing row.
    double trailingSpacing = 0;

    // The width one line of the buttons needs.
    double requiredWidth(const std::vector<Button>& buttons) const;
    // The row's size. No width (or an infinite one) offered: one line's width and height. Otherwise
    // the offered width, and one line's height when it fits, else the stacked height.
    QSizeF sizeThatFits(std::optional<double> proposedWidth, const std::vector<Button>& buttons) const;
    // Each button's rectangle within `bounds`, in the buttons' order.
    std::vector<QRectF> placeSubviews(const QRectF& bounds, const std::vector<Button>& buttons) const;

private:
    bool fitsOnOneLine(double width, const std::vector<Button>& buttons) const;
    double lineWidth(const Button& button, double available) const;
};

} // namespace quillfern
