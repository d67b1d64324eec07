/*
 * Builds a card's shadow band as a path.
 */
#include "popup/PromptShadowRing.h"

namespace quillfern {

QPainterPath PromptShadowRing::path(const QRectF& rect) const
{
    QPainterPath ring;
    // Even-odd fill makes the inner rounded outline a hole, so only the band fills.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(rect.adjusted(-margin, -margin, margin, margin));
    ring.addRoundedRect(rect, cornerRadius, cornerRadius);
    return ring;
}

} // namespace quillfern
