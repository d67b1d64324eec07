#pragma once

#include <QFont>

class QWidget;

namespace quillfern {

// The program's text styles, each a size relative to the desktop's body font (as 13 points is to
// the style's size) so that every window follows the person's font settings.
namespace TextStyles {

enum class Style { largeTitle, title2, body, callout, subheadline, caption };

// `base` at the style's size; `semibold` also sets the weight.
QFont font(Style style, const QFont& base, bool semibold = false);

// Dims `widget`'s text for secondary notes with the palette's placeholder colour, which themes keep
// readable; undone by setting its foreground role back to WindowText.
void makeSecondary(QWidget& widget);

} // namespace TextStyles
} // namespace quillfern
