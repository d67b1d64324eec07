#include "app/SettingsActions.h"

#include "app/OpenScreenshotOptionsButton.h"
#include "model/AppModel.h"
#include "platform/MainThread.h"

namespace quillfern::SettingsActions {

void setLaunchAtLogin(AppModel& model, bool launches)
{
    model.setLaunchAtLogin(launches);
}

void clearRecords(AppModel& model)
{
    model.clearRecords();
}

// The update component's model (SoftwareUpdateModel) is not in the program yet: its automatic
// checks read as off until it starts, and a change has nowhere to go.
bool checksForUpdatesAutomatically()
{
    assertMainThread();
    return false;
}

void setChecksForUpdatesAutomatically(bool)
{
    assertMainThread();
}

void observeSoftwareUpdates(QObject*, std::function<void()>)
{
    assertMainThread();
}

void chooseWatchFolder(AppModel& model, const std::optional<QUrl>& startFolder)
{
    model.chooseWatchFolder(startFolder, AppModel::ErrorScope::settings);
}

ScreenshotFolderMatch screenshotFolderMatch(const AppModel& model)
{
    return model.screenshotFolderMatch();
}

bool canPointMacOSAtWatchFolder(const AppModel& model)
{
    return model.canPointMacOSAtWatchFolder();
}

void pointMacOSAtWatchFolder(AppModel& model)
{
    model.pointMacOSAtWatchFolder();
}

void undoScreenshotLocationChange(AppModel& model)
{
    model.undoScreenshotLocationChange();
}

// Only where the screenshot tool has an application that holds the floating-thumbnail option.
QWidget* screenshotOptionsRow(QWidget* parent)
{
    assertMainThread();
    if (!isScreenshotAppAvailable())
        return nullptr;
    return new OpenScreenshotOptionsButton(openScreenshotApp, parent);
}

void setHotKeyShortcut(AppModel& model, const std::optional<HotKeyShortcut>& shortcut)
{
    model.setHotKeyShortcut(shortcut);
}

void setHotKeysSuspended(AppModel& model, bool suspended)
{
    model.setHotKeysSuspended(suspended);
}

} // namespace quillfern::SettingsActions
