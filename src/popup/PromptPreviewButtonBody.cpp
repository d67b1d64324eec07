/*
 * Turns a preview control's state into paint and then draws it. `of` picks the fill, label colour,
 * optional border and opacity from on, pressed, enabled and the display settings, and `paint`
 * draws the circle, border and symbol from that result. PromptPreviewButton builds a fresh body on
 * each paint, so colours always come from the current palette.
 */
#include "popup/PromptPreviewButtonBody.h"

#include "platform/SystemColor.h"
#include "popup/PromptLabelColor.h"
#include "popup/PromptPreviewSymbol.h"
#include "popup/PromptShape.h"

#include <QPainter>

namespace quillfern {

namespace {

// How much of the window background a glass control lets through of the picture beneath.
constexpr float kButtonGlassOpacity = 0.82f;

} // namespace

PromptPreviewButtonBody PromptPreviewButtonBody::of(bool isOn, bool pressed, bool enabled, Appearance appearance,
                                                    const QPalette& palette)
{
    PromptPreviewButtonBody body;
    // Either setting removes the glass alpha, but only from the off fill; the on fill is always
    // the resolved accent.
    const bool solid = appearance.reduceTransparency || appearance.increaseContrast;
    const QColor primary = resolvedColor(SystemColor::primary, palette);
    if (isOn) {
        body.fill = resolvedColor(SystemColor::accent, palette);
        body.label = prefersBlackLabel(body.fill) ? QColor(Qt::black) : QColor(Qt::white);
    } else {
        body.fill = resolvedColor(SystemColor::background, palette);
        if (!solid)
            body.fill.setAlphaF(kButtonGlassOpacity);
        body.label = primary;
    }
    if (appearance.increaseContrast)
        body.border = primary;
    // Pressed is tested first, so it takes precedence (0.75); otherwise enabled gives 1.0 and
    // disabled gives 0.5.
    body.opacity = pressed ? 0.75 : (enabled ? 1.0 : 0.5);
    return body;
}

void PromptPreviewButtonBody::paint(QPainter& painter, const QRectF& rect, const PromptPreviewSymbol& symbol) const
{
    // Save and restore keep the opacity, hint, pen and brush from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity multiplies whatever the painter already carries, so 0.5 here under a painter at
    // 0.8 paints at 0.4.
    painter.setOpacity(painter.opacity() * opacity);
    const QPainterPath circle = promptShapePath(PromptShape::circle, rect);
    painter.fillPath(circle, fill);
    if (border) {
        painter.setPen(QPen(*border, 1));
        painter.setBrush(Qt::NoBrush);
        // The outline is inset by half the 1-pixel pen, so the stroke stays inside the rect and is
        // not clipped at the widget's edge.
        painter.drawPath(promptShapePath(PromptShape::circle, rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    const QSizeF symbolSize(kSymbolSize, kSymbolSize);
    // This centres a 15×15 square; in a 28×28 rect at the origin its corner lands at (6.5, 6.5).
    symbol.paint(painter, QRectF(rect.center() - QPointF(kSymbolSize / 2.0, kSymbolSize / 2.0), symbolSize), label);
    painter.restore();
}

} // namespace quillfern
