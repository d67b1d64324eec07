#pragma once

#include "platform/Appearance.h"

class QAbstractButton;

namespace quillfern {

// The style of the popup's primary button (Temporary): each state drawn as a
// PromptPrimaryButtonBody, with the popup's focus ring.
struct PromptPrimaryButtonStyle {
    Appearance appearance;

    // Gives `button`, already placed in its parent, this face and the popup's focus ring.
    void apply(QAbstractButton* button) const;
};

} // namespace quillfern
