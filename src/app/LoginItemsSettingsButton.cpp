#include "app/LoginItemsSettingsButton.h"

#include "platform/Localization.h"

namespace quillfern {

LoginItemsSettingsButton::LoginItemsSettingsButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
{
    //: Button in Settings > General under "Open Quillfern at login" while opening at login waits for the person's approval.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Open Login Items Settings")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace quillfern
