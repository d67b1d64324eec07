/*
 * Finds the largest natural width and the largest natural height among a row's items by one linear
 * scan each, starting from 0, so an empty list yields 0.
 */
#include "popup/RowItem.h"

#include <algorithm>

namespace quillfern {

double widestIdealWidth(const std::vector<RowItem>& items)
{
    double widest = 0;
    for (const RowItem& item : items)
        widest = std::max(widest, item.idealSize.width());
    return widest;
}

double tallestIdealHeight(const std::vector<RowItem>& items)
{
    double tallest = 0;
    for (const RowItem& item : items)
        tallest = std::max(tallest, item.idealSize.height());
    return tallest;
}

} // namespace quillfern
