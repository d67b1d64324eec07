/*
 * Turns a PromptShape and a rectangle into a painter path.
 */
#include "popup/PromptShape.h"

#include <algorithm>

namespace quillfern {

QPainterPath promptShapePath(PromptShape shape, const QRectF& rect)
{
    QPainterPath path;
    // The clamp maps an inverted rect to 0.
    const qreal side = std::max<qreal>(0, std::min(rect.width(), rect.height()));
    switch (shape) {
    case PromptShape::capsule:
        path.addRoundedRect(rect, side / 2, side / 2);
        break;
    case PromptShape::circle:
        // For a 40×28 rect this gives a centred 28-pixel circle, 6 in from each side.
        path.addEllipse(QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        break;
    }
    return path;
}

} // namespace quillfern
