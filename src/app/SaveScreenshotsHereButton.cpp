#include "app/SaveScreenshotsHereButton.h"

#include "app/SettingsBinding.h"
#include "app/SettingsFolderDisplay.h"
#include "platform/Localization.h"

namespace quillfern {

SaveScreenshotsHereButton::SaveScreenshotsHereButton(const std::optional<QUrl>& folder, std::function<void()> action,
                                                     QWidget* parent)
    : QPushButton(parent)
{
    //: Button in Settings > Screenshots beside the watched folder: asks to have the screenshot tool save there.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Save Screenshots Here…")));
    //: Tooltip of the Save Screenshots Here… button in Settings > Screenshots.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Save every screenshot on this Mac in this folder")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SettingsBinding::onClick(this, std::move(action));
    setFolder(folder);
}

void SaveScreenshotsHereButton::setFolder(const std::optional<QUrl>& folder)
{
    folder_ = folder;
    if (!folder_) {
        setAccessibleName(text());
        return;
    }
    const QString name = SettingsFolderDisplay::shownLiterally(SettingsFolderDisplay::displayName(*folder_));
    //: What a screen reader says for the Save Screenshots Here… button. %@ is the watched folder's name.
    setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Save Screenshots to %@…"), {name}));
}

} // namespace quillfern
