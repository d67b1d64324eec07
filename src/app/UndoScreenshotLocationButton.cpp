#include "app/UndoScreenshotLocationButton.h"

#include "app/SettingsBinding.h"
#include "platform/Localization.h"

namespace quillfern {

UndoScreenshotLocationButton::UndoScreenshotLocationButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
{
    //: Button of the notice in Settings > Screenshots after Quillfern changed where screenshots are saved: changes it back.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Undo")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SettingsBinding::onClick(this, std::move(action));
}

} // namespace quillfern
