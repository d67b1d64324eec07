#include "app/SettingsActions.h"

#include "app/SoftwareUpdateModel.h"
#include "model/AppModel.h"
#include "platform/MainThread.h"

namespace quillfern::SettingsActions {

// The model cannot register or unregister the login item yet (setLaunchAtLogin). The General pane
// puts its toggle back to the status the model holds, so nothing seems to change.
void setLaunchAtLogin(AppModel&, bool)
{
    assertMainThread();
}

// The model has no operation yet that forgets every record and saves at once (clearRecords).
void clearRecords(AppModel&)
{
    assertMainThread();
}

// The toggle follows the update model; before the updater has started it reads as off and a change
// has nowhere to go (the model has no action yet).
bool checksForUpdatesAutomatically()
{
    assertMainThread();
    return SoftwareUpdateModel::shared().checksForUpdatesAutomatically();
}

void setChecksForUpdatesAutomatically(bool checks)
{
    assertMainThread();
    if (const SoftwareUpdateModel::SetAction& set = SoftwareUpdateModel::shared().setChecksForUpdatesAutomaticallyAction())
        set(checks);
}

void observeSoftwareUpdates(QObject* context, std::function<void()> changed)
{
    assertMainThread();
    QObject::connect(&SoftwareUpdateModel::shared(), &SoftwareUpdateModel::checksForUpdatesAutomaticallyChanged,
                     context, std::move(changed));
}

// The model has no folder picker yet (chooseWatchFolder).
void chooseWatchFolder(AppModel&, const std::optional<QUrl>&)
{
    assertMainThread();
}

// The model cannot compare the two folders yet (screenshotFolderMatch): not known.
FolderMatch screenshotFolderMatch(const AppModel&)
{
    assertMainThread();
    return FolderMatch::unknown();
}

// The model cannot change the screenshot tool's folder yet (canPointMacOSAtWatchFolder).
bool canPointMacOSAtWatchFolder(const AppModel&)
{
    assertMainThread();
    return false;
}

// The model cannot change the screenshot tool's folder yet (pointMacOSAtWatchFolder).
void pointMacOSAtWatchFolder(AppModel&)
{
    assertMainThread();
}

// The model cannot undo a change of the screenshot tool's folder yet (undoScreenshotLocationChange).
void undoScreenshotLocationChange(AppModel&)
{
    assertMainThread();
}

// The application shell's button that opens the screenshot tool's options
// (OpenScreenshotOptionsButton, shown while isScreenshotAppAvailable holds) is not in the program
// yet; no screenshot tool on this system has such an application, so the section has no row.
QWidget* screenshotOptionsRow(QWidget*)
{
    assertMainThread();
    return nullptr;
}

// The model cannot store and register a new review shortcut yet (setHotKeyShortcut).
void setHotKeyShortcut(AppModel&, const std::optional<HotKeyShortcut>&)
{
    assertMainThread();
}

// The model's hotKeysSuspended has no setter yet; the hot-key service is suspended all the same by
// the Keyboard pane.
void setHotKeysSuspended(AppModel&, bool)
{
    assertMainThread();
}

} // namespace quillfern::SettingsActions
