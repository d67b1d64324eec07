#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

class QAction;
class QObject;
class QWidget;

namespace quillfern {

// What the menus, the tray menu and the windows' own keys ask the application shell to do. The shell
// fills it once its window opener and delegate exist; menus and windows made later read it then.
// Main thread.
struct ShellCommands {
    // Each opens its window (or brings it forward) with the regular policy and activates it.
    std::function<void()> openInbox;
    std::function<void()> openAbout;
    std::function<void()> openWelcome;
    std::function<void()> openSettings;
    // Asks to quit: the quit decision may ask the person first.
    std::function<void()> quit;
};

// An item that runs `command` as `commands` holds it when the item is triggered (nothing while it is
// empty), with `key` as its shortcut when one is given.
QAction* makeCommandAction(const QString& title, const ShellCommands& commands,
                           std::function<void()> ShellCommands::*command, QObject* parent,
                           const QKeySequence& key = QKeySequence());

// Closes the window that has keyboard focus as its close button would; nothing without one.
void closeKeyWindow();

// The items every window of the program answers to. Each key belongs to one action per window: Qt
// fires neither of two enabled actions that share a key in one window.
//   "Close", Ctrl+W: closes the key window.
QAction* makeCloseAction(QObject* parent);
//   "Settings…", Ctrl+,: commands.openSettings.
QAction* makeSettingsAction(const ShellCommands& commands, QObject* parent);
//   "Quit Quillfern", Ctrl+Q: commands.quit.
QAction* makeQuitAction(const ShellCommands& commands, QObject* parent);

// Gives a window without a menu bar (About, Welcome, Settings) the three keys above, as actions of
// the window itself.
void addWindowActions(QWidget& window, const ShellCommands& commands);

} // namespace quillfern
