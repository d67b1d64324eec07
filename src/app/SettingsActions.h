#pragma once

#include "model/ScreenshotFolderMatch.h"
#include "services/HotKeyShortcut.h"

#include <QUrl>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace quillfern {

class AppModel;

// The Settings window's calls into the model and into the update component, one function each, so
// that the panes name one place for every operation they reach. Main thread.
namespace SettingsActions {

// General pane.
void setLaunchAtLogin(AppModel& model, bool launches);
void clearRecords(AppModel& model);
// The update component's automatic checks: whether they are on, whether this copy looks for updates
// at all (a build without the feed's key never does; a running check does not matter here), a
// change the person made, and a call whenever either value changes.
bool checksForUpdatesAutomatically();
bool updatesAreAvailable();
void setChecksForUpdatesAutomatically(bool checks);
void observeSoftwareUpdates(QObject* context, std::function<void()> changed);

// Screenshots pane.
void chooseWatchFolder(AppModel& model, const std::optional<QUrl>& startFolder);
ScreenshotFolderMatch screenshotFolderMatch(const AppModel& model);
bool canPointMacOSAtWatchFolder(const AppModel& model);
void pointMacOSAtWatchFolder(AppModel& model);
void undoScreenshotLocationChange(AppModel& model);
// The Floating Thumbnail section's row that opens the screenshot tool's options, or none when the
// screenshot tool has no such application.
QWidget* screenshotOptionsRow(QWidget* parent);

// Keyboard pane.
void setHotKeyShortcut(AppModel& model, const std::optional<HotKeyShortcut>& shortcut);
void setHotKeysSuspended(AppModel& model, bool suspended);

} // namespace SettingsActions

} // namespace quillfern
