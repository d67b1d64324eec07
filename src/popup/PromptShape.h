#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillfern {

// The outlines of the popup's own controls.
enum class PromptShape {
    capsule, // a rectangle whose shorter sides are half circles
    circle,  // the largest circle centred in the rectangle
};

QPainterPath promptShapePath(PromptShape shape, const QRectF& rect);

} // namespace quillfern
