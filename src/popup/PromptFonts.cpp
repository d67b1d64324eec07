/*
 * Derives the popup's text styles from copies of a base font, changing only the weight or the
 * size.
 */
#include "popup/PromptFonts.h"

#include <cmath>

namespace quillfern::PromptFonts {

namespace {

QFont scaled(const QFont& base, double factor)
{
    QFont font = base;
    // A pixel-sized font reports no point size, so it scales in pixels, rounded and kept at 1 or
    // more: 13 px at 0.85 gives 11.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * factor))));
    return font;
}

} // namespace

QFont headline(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont subheadline(const QFont& base)
{
    return scaled(base, 0.9);
}

QFont callout(const QFont& base)
{
    return scaled(base, 0.93);
}

QFont caption(const QFont& base)
{
    return scaled(base, 0.85);
}

QFont notice(const QFont& base)
{
    QFont font = callout(base);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace quillfern::PromptFonts
