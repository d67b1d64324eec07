#pragma once

#include "services/HotKeyShortcut.h"

#include <QPushButton>

#include <functional>

namespace quillfern {

// "Restore Default": puts the default shortcut back; its tooltip names it ("Use Super+Ctrl+Shift+B").
// Main thread.
class RestoreDefaultShortcutButton final : public QPushButton {
    Q_OBJECT
public:
    RestoreDefaultShortcutButton(const HotKeyShortcut& shortcut, std::function<void()> action, QWidget* parent = nullptr);

    const HotKeyShortcut& shortcut() const { return shortcut_; }

private:
    HotKeyShortcut shortcut_;
};

} // namespace quillfern
