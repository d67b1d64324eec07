#include "app/UseMacOSFolderButton.h"

#include "app/SettingsBinding.h"
#include "platform/Localization.h"

namespace quillfern {

UseMacOSFolderButton::UseMacOSFolderButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
{
    //: Button in Settings > Screenshots beside the folder the screenshot tool saves to: opens the folder picker there.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Use This Folder…")));
    //: Tooltip of the Use This Folder… button in Settings > Screenshots.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Open the folder picker at this folder so Quillfern can watch it")));
    SettingsBinding::onClick(this, std::move(action));
}

} // namespace quillfern
