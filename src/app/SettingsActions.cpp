#include "app/SettingsActions.h"

#include "app/OpenScreenshotOptionsButton.h"
#include "app/SoftwareUpdateModel.h"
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

// The toggle follows the update model; before the updater has started it reads as off and a change
// has nowhere to go (the model has no action yet).
bool checksForUpdatesAutomatically()
{
    assertMainThread();
    return SoftwareUpdateModel::shared().checksForUpdatesAutomatically();
}

bool canCheckForUpdates()
{
    assertMainThread();
    return SoftwareUpdateModel::shared().canCheckForUpdates();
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
                     context, changed);
    QObject::connect(&SoftwareUpdateModel::shared(), &SoftwareUpdateModel::canCheckForUpdatesChanged, context,
                     std::move(changed));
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
