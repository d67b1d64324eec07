#pragma once

#include <QRectF>

namespace quillfern::testing {

// Exact equality of every edge: QRectF's own operator== forgives small differences.
inline bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace quillfern::testing
