/*
 * Scales a base font to one of the program's text styles and dims a widget's text for secondary
 * notes, keeping no state between calls.
 */
#include "platform/TextStyles.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace quillfern::TextStyles {

QFont font(Style style, const QFont& base, bool semibold)
{
    // Sizes relative to a 13-point body text.
    double ratio = 1.0;
    switch (style) {
    case Style::largeTitle:
        ratio = 26.0 / 13.0;
        break;
    case Style::title2:
        ratio = 17.0 / 13.0;
        break;
    case Style::body:
        ratio = 1.0;
        break;
    case Style::callout:
        ratio = 12.0 / 13.0;
        break;
    case Style::subheadline:
        ratio = 11.0 / 13.0;
        break;
    case Style::caption:
        ratio = 10.0 / 13.0;
        break;
    }
    QFont result = base;
    // Points stay points; a pixel size is rounded and kept at least 1, so 13 px as caption gives
    // 13 × 10/13 + 0.5 = 10.5, or 10 px. When neither size is positive, the size is left
    // unchanged.
    if (base.pointSizeF() > 0)
        result.setPointSizeF(base.pointSizeF() * ratio);
    else if (base.pixelSize() > 0)
        result.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * ratio + 0.5)));
    if (semibold)
        result.setWeight(QFont::DemiBold);
    return result;
}

void makeSecondary(QWidget& widget)
{
    widget.setForegroundRole(QPalette::PlaceholderText);
}

} // namespace quillfern::TextStyles
