#include "app/RestoreDefaultShortcutButton.h"

#include "app/SettingsBinding.h"
#include "platform/Localization.h"

namespace quillfern {

RestoreDefaultShortcutButton::RestoreDefaultShortcutButton(const HotKeyShortcut& shortcut, std::function<void()> action,
                                                           QWidget* parent)
    : QPushButton(parent)
    , shortcut_(shortcut)
{
    setObjectName(QStringLiteral("restoreDefaultShortcut"));
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Restore Default")));
    //: Tooltip of the Restore Default button in Settings > Keyboard. %@ is the default shortcut as symbols, such as ⌃⇧⌘B.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Use %@"), {shortcut_.displayString()}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SettingsBinding::onClick(this, std::move(action));
}

} // namespace quillfern
