/*
 * Measures and paints a capsule button face described by a PromptCapsuleFace value. sizeFor
 * reports the room the full label and padding need. paint fills and optionally outlines the
 * capsule, then draws the symbol and the text returned by shownText, centred as a unit. shownText
 * and paint share the same icon room (iconWidthOf), so the elided text and the centring agree.
 */
#include "popup/PromptCapsuleFace.h"

#include "platform/SymbolIcon.h"
#include "popup/PromptShape.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace quillfern {

namespace {

// A null icon or an empty icon size is treated as no symbol at all, so no spacing is reserved for
// it.
bool hasIcon(const QStyleOptionButton& option)
{
    return !option.icon.isNull() && !option.iconSize.isEmpty();
}

// The room the symbol takes before the text.
int iconWidthOf(const QStyleOptionButton& option)
{
    // The spacing is added only when text follows the symbol, so an icon-only label is exactly the
    // icon's width.
    return hasIcon(option) ? option.iconSize.width() + (option.text.isEmpty() ? 0 : PromptCapsuleFace::kIconSpacing)
                           : 0;
}

} // namespace

QSize PromptCapsuleFace::sizeFor(const QStyleOptionButton& option) const
{
    const QFontMetricsF metrics(font);
    // Measures the whole text, not the elided one, so the size asked for always fits the full
    // label. For example, text 40.2 wide and a 14-pixel icon give 41 + 14 + 6 = 61 plus padding.
    int width = int(std::ceil(metrics.horizontalAdvance(option.text)));
    int height = int(std::ceil(metrics.height()));
    if (hasIcon(option)) {
        width += iconWidthOf(option);
        height = std::max(height, option.iconSize.height());
    }
    return QSize(width + padding.left() + padding.right(),
                 std::max(height + padding.top() + padding.bottom(), kMinimumHeight));
}

void PromptCapsuleFace::paint(QPainter& painter, const QStyleOptionButton& option) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies the painter's current opacity rather than replacing it, so a translucent parent
    // still dims the face.
    painter.setOpacity(painter.opacity() * opacity);

    const QRectF bounds(option.rect);
    painter.fillPath(promptShapePath(PromptShape::capsule, bounds), fill);
    if (border) {
        painter.setPen(QPen(*border, 1));
        painter.setBrush(Qt::NoBrush);
        // The path is inset by half a pixel so the 1-pixel pen falls wholly inside the capsule
        // instead of straddling its edge.
        painter.drawPath(promptShapePath(PromptShape::capsule, bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
    }

    // The label, centred; the text gives way first when the capsule is too narrow.
    const QRect contents = option.rect.marginsRemoved(padding);
    const QFontMetricsF metrics(font);
    const bool icon = hasIcon(option);
    const int iconWidth = iconWidthOf(option);
    const QString text = shownText(option);
    // The width of what is actually drawn, elided text included, so centring uses the visible
    // label.
    const int labelWidth = iconWidth + int(std::ceil(metrics.horizontalAdvance(text)));
    // When the label is wider than the contents, the offset clamps at 0 and the label starts at
    // the left edge.
    int x = contents.left() + std::max(0, (contents.width() - labelWidth) / 2);
    if (icon) {
        const QSize size = option.iconSize;
        // The pixmap is requested at the device's pixel ratio so the symbol stays sharp on
        // high-density screens; without a device it falls back to 1.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QIcon::Mode mode = option.state.testFlag(QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
        // The symbol takes the label's colour, whatever colour the icon was made in.
        const QPixmap symbol = SymbolIcon::tinted(option.icon.pixmap(size, ratio, mode), label);
        painter.drawPixmap(QPoint(x, contents.top() + (contents.height() - size.height()) / 2), symbol);
        x += iconWidth;
    }
    painter.setFont(font);
    painter.setPen(label);
    // QRect::right() is left + width − 1, hence the + 1 that makes the text rectangle end exactly
    // at the contents' right edge.
    painter.drawText(QRect(x, contents.top(), contents.right() - x + 1, contents.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QString PromptCapsuleFace::shownText(const QStyleOptionButton& option) const
{
    // The same padding and icon room that paint uses. A negative room is clamped to 0 before
    // eliding.
    const int room = option.rect.marginsRemoved(padding).width() - iconWidthOf(option);
    return QFontMetricsF(font).elidedText(option.text, Qt::ElideRight, std::max(0, room));
}

} // namespace quillfern
