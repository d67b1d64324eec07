#pragma once

#include <QColor>
#include <QPalette>

namespace quillfern {

// The desktop's colours as the popup and the windows name them. The first four come from the
// palette (the desktop's theme); red, yellow and orange are our own constants with a lighter
// variant for dark themes. Resolve them when painting, against the palette of the widget painted:
// a theme change arrives as a PaletteChange, and the next paint picks the new colours up.
enum class SystemColor {
    accent,     // the selection highlight: filled controls and the default button
    focus,      // the keyboard focus indicator
    background, // the window background
    primary,    // text and symbols on the window background
    red,
    yellow,
    orange,
};

// The colour `color` stands for under `palette`. Palette colours are taken from the Active group,
// so a control keeps its colours in a window that does not have focus (the popup seldom has).
QColor resolvedColor(SystemColor color, const QPalette& palette);

// Whether the palette is a dark one: its window background is darker than mid grey.
bool isDarkPalette(const QPalette& palette);

} // namespace quillfern
