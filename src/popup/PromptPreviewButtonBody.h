#pragma once

#include "platform/Appearance.h"

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;
class QPalette;

namespace quillfern {

class PromptPreviewSymbol;

// How a round control over the popup's preview looks in one state: a 28-pixel circle with its
// symbol. On: filled with the accent colour, the symbol black or white by which reads better. Off:
// a glass-like translucent fill of the window background, or a solid one when the display settings
// ask for no transparency or more contrast. With more contrast, a 1-pixel border.
struct PromptPreviewButtonBody {
    static constexpr int kSize = 28;
    static constexpr int kSymbolSize = 15;

    QColor fill;
    QColor label;
    std::optional<QColor> border;
    qreal opacity = 1;

    static PromptPreviewButtonBody of(bool isOn, bool pressed, bool enabled, Appearance appearance,
                                      const QPalette& palette);

    // Paints the circle in `rect` and `symbol` within it.
    void paint(QPainter& painter, const QRectF& rect, const PromptPreviewSymbol& symbol) const;
};

} // namespace quillfern
