#pragma once

#include "platform/Appearance.h"
#include "popup/PromptCapsuleFace.h"

class QAbstractButton;
class QStyleOptionButton;

namespace quillfern {

// The face of the popup's Move to Trash button: a red label on a faint red capsule whose fill
// deepens while pressed; with increased contrast a red border; half opaque when disabled.
struct PromptDestructiveButtonStyle {
    Appearance appearance;

    // The face for a button in the state `option` describes, labelled in `font`.
    PromptCapsuleFace face(const QStyleOptionButton& option, const QFont& font) const;

    // Gives `button`, already placed in its parent, this face and the popup's focus ring.
    void apply(QAbstractButton* button) const;
};

} // namespace quillfern
