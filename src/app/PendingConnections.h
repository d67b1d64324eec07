#pragma once

#include "app/SystemQuitSources.h"
#include "model/AppModel.h"

#include <memory>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QObject;
class QWidget;

namespace quillfern {

class BackgroundRunner;
class CapturePromptPresenting;
class Clock;
class MainLoop;

// Where the application shell meets the parts of the program that are built beside it: the capture
// popup, the Inbox window and its commands, the Settings panes, and model operations the shell calls.
// Each function is the one place the shell reaches that part; while the part is not there yet, the
// function does nothing (or makes nothing), and its comment says what it is waiting for.
namespace PendingConnections {

// The capture popup's presenter, for the model's dependencies: the popup's panel controller on the
// runtime the model will run on. Made before the model, and kept for the life of the process.
std::shared_ptr<CapturePromptPresenting> makePromptPresenter(Clock& clock, MainLoop& loop, BackgroundRunner& runner);

// A new Inbox window (the Inbox's ContentView with a new InboxPresentation of its own), not yet shown;
// the shell gives it its menu bar.
QMainWindow* makeInboxWindow(AppModel& model);

// The Inbox's Edit and Screenshot menus (the Inbox's ScreenshotCommands), for its menu bar; none for
// a window that is not the Inbox's.
struct InboxMenus {
    QMenu* edit = nullptr;
    QMenu* screenshot = nullptr;
};
InboxMenus makeScreenshotCommands(QMainWindow& inbox, AppModel& model);

// Whether the Inbox shows its sidebar, and showing or hiding it (the View menu's item). A window
// that is not the Inbox's counts as showing it, and nothing changes.
bool isSidebarVisible(const QMainWindow& inbox);
void setSidebarVisible(QMainWindow& inbox, bool visible);

// The tray menu's review item (the Inbox's ReviewScreenshotButton: review the waiting screenshot on
// the review shortcut's key), owned by `parent`.
QAction* makeReviewScreenshotAction(AppModel& model, QObject* parent);

// What fills the Settings window: a frame holding the Settings panes.
QWidget* makeSettingsContent(AppModel& model);

// The model's folder choice (AppModel::chooseWatchFolder with no start folder): runs the folder
// picker; `closed` runs once it has closed and a chosen folder is in use.
void chooseWatchFolder(AppModel& model, AppModel::ErrorScope scope, std::function<void()> closed);

// Whether a quit request is the system's own quit for a logout, restart or shutdown (the model's
// isSystemQuitEvent on a QuitEvent carrying the reason): then the program quits without asking.
// `reason` is none for a quit the person asked for.
bool isSystemQuit(const std::optional<SystemQuitReason>& reason);

} // namespace PendingConnections

} // namespace quillfern
