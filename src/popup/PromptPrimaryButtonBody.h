#pragma once

#include "platform/Appearance.h"
#include "popup/PromptCapsuleFace.h"

class QStyleOptionButton;

namespace quillfern {

// The face of the popup's primary button (Temporary): a semibold label, black or white by which
// reads better on the accent colour, on a capsule filled with the accent; with increased contrast
// a border in the primary colour; dimmed while pressed and more so when disabled. Colours are
// resolved from the palette each time the face is made, so the face follows a change of the
// desktop's accent at its next paint.
class PromptPrimaryButtonBody {
public:
    PromptPrimaryButtonBody(const QStyleOptionButton& configuration, Appearance appearance)
        : configuration_(configuration)
        , appearance_(appearance)
    {
    }

    // `bodyFont`: the button's own font; the label takes it at semibold weight.
    PromptCapsuleFace face(const QFont& bodyFont) const;

    // Black or white, whichever reads better on the accent colour of `palette`.
    static QColor labelColor(const QPalette& palette);
    // The label's font: `bodyFont` at semibold weight.
    static QFont labelFont(const QFont& bodyFont);

private:
    const QStyleOptionButton& configuration_;
    Appearance appearance_;
};

} // namespace quillfern
