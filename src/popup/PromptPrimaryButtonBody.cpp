/*
 * Builds the primary button's capsule face from a style option and the display settings: accent
 * fill, contrasting label, an optional primary-colour border, an opacity from the sunken and
 * enabled flags, a semibold font and fixed padding.
 */
#include "popup/PromptPrimaryButtonBody.h"

#include "platform/SystemColor.h"
#include "popup/PromptLabelColor.h"

#include <QStyle>
#include <QStyleOptionButton>

namespace quillfern {

QColor PromptPrimaryButtonBody::labelColor(const QPalette& palette)
{
    return prefersBlackLabel(resolvedColor(SystemColor::accent, palette)) ? QColor(Qt::black) : QColor(Qt::white);
}

QFont PromptPrimaryButtonBody::labelFont(const QFont& bodyFont)
{
    QFont font = bodyFont;
    font.setWeight(QFont::DemiBold);
    return font;
}

PromptCapsuleFace PromptPrimaryButtonBody::face(const QFont& bodyFont) const
{
    const QPalette& palette = configuration_.palette;
    PromptCapsuleFace face;
    face.fill = resolvedColor(SystemColor::accent, palette);
    face.label = labelColor(palette);
    if (appearance_.increaseContrast)
        face.border = resolvedColor(SystemColor::primary, palette);
    // Sunken is tested first, so a pressed button shows 0.75; otherwise the face keeps its own
    // default opacity unless the button is disabled.
    if (configuration_.state.testFlag(QStyle::State_Sunken))
        face.opacity = 0.75;
    else if (!configuration_.state.testFlag(QStyle::State_Enabled))
        face.opacity = 0.5;
    face.font = labelFont(bodyFont);
    // The padding is 12 on the sides and 5 above and below.
    face.padding = QMargins(12, 5, 12, 5);
    return face;
}

} // namespace quillfern
