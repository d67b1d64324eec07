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

bool updatesAreAvailable()
{
    assertMainThread();
    return SoftwareUpdateModel::shared().isAvailable();
}

void setChecksForUpdatesAutomatically(bool checks)
{
    assertMainThread();
    SoftwareUpdateModel& updates = SoftwareUpdateModel::shared();
    // The model holds the person's choice first, so the toggle shows it at once; the component's own
    // answer comes back through the updater's observation.
    if (updates.checksForUpdatesAutomatically() != checks)
        updates.setChecksForUpdatesAutomatically(checks);
    if (const SoftwareUpdateModel::SetAction& set = updates.setChecksForUpdatesAutomaticallyAction())
        set(checks);
}

void observeSoftwareUpdates(QObject* context, std::function<void()> changed)
{
    assertMainThread();
    QObject::connect(&SoftwareUpdateModel::shared(), &SoftwareUpdateModel::checksForUpdatesAutomaticallyChanged,
                     context, changed);
    QObject::connect(&SoftwareUpdateModel::shared(), &SoftwareUpdateModel::isAvailableChanged, context,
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
