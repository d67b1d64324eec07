#pragma once

#include <QSizeF>

#include <functional>
#include <vector>

namespace quillfern {

// One item of a button row (AdaptiveActionRow, TrustedHeightRow) as the row measures it.
struct RowItem {
    // Its natural size, asked with nothing proposed.
    QSizeF idealSize;
    // Its height at a given width; empty: the natural height at any width.
    std::function<double(double width)> heightForWidth;

    double heightAt(double width) const { return heightForWidth ? heightForWidth(width) : idealSize.height(); }
};

// The greatest natural width and height among the items; 0 without items.
double widestIdealWidth(const std::vector<RowItem>& items);
double tallestIdealHeight(const std::vector<RowItem>& items);

} // namespace quillfern
