/*
 * Gives PromptCapsuleStyle a factory for primary faces.
 */
#include "popup/PromptPrimaryButtonStyle.h"

#include "popup/PromptCapsuleStyle.h"
#include "popup/PromptPrimaryButtonBody.h"

namespace quillfern {

void PromptPrimaryButtonStyle::apply(QAbstractButton* button) const
{
    // The appearance is captured by value when apply runs.
    PromptCapsuleStyle::apply(button, [appearance = appearance](const QStyleOptionButton& option, const QFont& font) {
        return PromptPrimaryButtonBody(option, appearance).face(font);
    });
}

} // namespace quillfern
