#pragma once

#include "services/HotKeyShortcut.h"

#include <QUrl>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace quillfern {

class AppModel;

// The Settings window's calls into the parts of the model, and of the update component, that the
// program does not have yet. Each call is kept here, one function each, so that the panes stay
// whole and the day each operation arrives only this file changes. Until then each does nothing
// and each query answers what the program can say without it. Main thread.
namespace SettingsActions {

// How the watched folder relates to the folder the screenshot tool saves to.
struct FolderMatch {
    enum class Kind { differs, unknown, matches };
    Kind kind = Kind::unknown;
    // The folder the screenshot tool saves to, when the two differ.
    QUrl folder;

    static FolderMatch differs(QUrl folder) { return {Kind::differs, std::move(folder)}; }
    static FolderMatch unknown() { return {}; }
    static FolderMatch matches() { return {Kind::matches, {}}; }

    friend bool operator==(const FolderMatch&, const FolderMatch&) = default;
};

// General pane.
void setLaunchAtLogin(AppModel& model, bool launches);
void clearRecords(AppModel& model);
// The update component's automatic checks: whether they are on, a change the person made, and a
// call whenever the component's value changes.
bool checksForUpdatesAutomatically();
void setChecksForUpdatesAutomatically(bool checks);
void observeSoftwareUpdates(QObject* context, std::function<void()> changed);

// Screenshots pane.
void chooseWatchFolder(AppModel& model, const std::optional<QUrl>& startFolder);
FolderMatch screenshotFolderMatch(const AppModel& model);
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
