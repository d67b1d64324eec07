/*
 * Builds the destructive button's capsule face from its state and hands it to the shared capsule
 * styling. apply captures a copy of this style, so the painted face keeps the appearance the style
 * had when apply was called.
 */
#include "popup/PromptDestructiveButtonStyle.h"

#include "popup/MoveToTrashButton.h"
#include "popup/PromptCapsuleStyle.h"

#include <QStyleOptionButton>

namespace quillfern {

PromptCapsuleFace PromptDestructiveButtonStyle::face(const QStyleOptionButton& option, const QFont& font) const
{
    const QColor red = resolvedColor(destructiveRed, option.palette);
    PromptCapsuleFace face;
    face.fill = red;
    // Pressing (Sunken) doubles the fill's alpha from 0.12 to 0.24, while the label stays full
    // red.
    face.fill.setAlphaF(option.state.testFlag(QStyle::State_Sunken) ? 0.24f : 0.12f);
    face.label = red;
    if (appearance.increaseContrast)
        face.border = red;
    // Pressing deepens the fill only; the face stays fully opaque.
    face.opacity = option.state.testFlag(QStyle::State_Enabled) ? 1.0 : 0.5;
    face.font = font;
    face.padding = QMargins(8, 5, 8, 5);
    return face;
}

void PromptDestructiveButtonStyle::apply(QAbstractButton* button) const
{
    PromptCapsuleStyle::apply(button, [style = *this](const QStyleOptionButton& option, const QFont& font) {
        return style.face(option, font);
    });
}

} // namespace quillfern
