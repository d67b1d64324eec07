#pragma once

class QColor;

namespace quillfern {

// Whether text on a fill of this colour reads better in black than in white: the one of the two
// with the higher contrast ratio against the fill's relative luminance (WCAG), white on a tie. The
// components are linear-light red, green and blue from 0 to 1; a luminance below 0 or not a
// number counts as 0, one above 1 as 1.
bool prefersBlackLabel(double red, double green, double blue);

// The same for a colour as Qt holds it: gamma-encoded sRGB, each component linearised first (a
// mid grey of 107/255 is darker than its encoded value suggests, and takes white). Opacity is
// not used.
bool prefersBlackLabel(const QColor& color);

// One gamma-encoded sRGB component (0 to 1) in linear light.
double linearSrgbComponent(double encoded);

} // namespace quillfern
