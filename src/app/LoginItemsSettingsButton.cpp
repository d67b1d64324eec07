#include "app/LoginItemsSettingsButton.h"

#include "app/SettingsBinding.h"
#include "platform/Localization.h"

namespace quillfern {

LoginItemsSettingsButton::LoginItemsSettingsButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
{
    //: Button in Settings > General under "Open Quillfern at login" while opening at login waits for the person's approval.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Open Login Items Settings")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SettingsBinding::onClick(this, std::move(action));
}

} // namespace quillfern
