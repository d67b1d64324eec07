#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillfern {

// The band from a card's rounded outline to `margin` outside it: filled even-odd, it keeps what
// lies around the card and cuts away everything inside the outline.
struct PromptShadowRing {
    qreal cornerRadius = 0;
    qreal margin = 0;

    // For a card occupying `rect`. The path's fill rule is even-odd.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace quillfern
