#pragma once

#include "platform/Appearance.h"

#include <functional>

class QWidget;

namespace quillfern {

class MoveToTrashButton;

// The popup's Move to Trash button: the shared MoveToTrashButton ("Move to Trash", or "Delete"
// when the person chose to delete files instead) drawn as a red capsule, focusable, with a tooltip
// and screen-reader hint that say which of the two it does.
struct PromptMoveToTrashButton {
    static MoveToTrashButton* make(bool deletes, Appearance appearance, std::function<void()> action, QWidget* parent);
    // After the preference or the display settings changed.
    static void update(MoveToTrashButton* button, bool deletes, Appearance appearance);
};

} // namespace quillfern
