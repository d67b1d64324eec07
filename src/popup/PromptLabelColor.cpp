/*
 * Chooses black or white text for a fill by comparing each one's contrast ratio against the fill's
 * relative luminance, after linearising Qt's encoded components.
 */
#include "popup/PromptLabelColor.h"

#include <QColor>

#include <cmath>

namespace quillfern {

bool prefersBlackLabel(double red, double green, double blue)
{
    double luminance = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    if (!(luminance >= 0)) // also not a number
        luminance = 0;
    if (luminance > 1)
        luminance = 1;
    // For example, a luminance of 0.2 gives 1.05 / 0.25 = 4.2 against white and 0.25 / 0.05 = 5
    // against black, so black wins.
    const double contrastWithWhite = 1.05 / (luminance + 0.05);
    const double contrastWithBlack = (luminance + 0.05) / 0.05;
    return contrastWithWhite < contrastWithBlack;
}

bool prefersBlackLabel(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return prefersBlackLabel(linearSrgbComponent(rgb.redF()), linearSrgbComponent(rgb.greenF()),
                             linearSrgbComponent(rgb.blueF()));
}

double linearSrgbComponent(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

} // namespace quillfern
