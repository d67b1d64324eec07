#pragma once

#include "app/ShellCommands.h"

#include <QMenu>

class QAction;

namespace quillfern {

class AppModel;
class MainLoop;
class SoftwareUpdateModel;

// The tray icon's menu, the way into the program while it has no window open:
//   Open Quillfern (Ctrl+O), Review Screenshot, —, About Quillfern, Check for Updates…,
//   Settings… (Ctrl+,), —, Quit Quillfern (Ctrl+Q).
// Settings… switches to the regular policy at once and opens the window on the next loop turn; Quit
// asks on the next turn, through the same decision as the Inbox's Quit. The menu is made once:
// enablement and titles follow what they show, in place. Main thread.
class MenuBarView final : public QMenu {
    Q_OBJECT
public:
    // `model`, `updates`, `commands` and `loop` outlive the menu.
    MenuBarView(AppModel& model, SoftwareUpdateModel& updates, const ShellCommands& commands, MainLoop& loop,
                QWidget* parent = nullptr);

    // Opens the Inbox: regular policy, open, activate.
    void openInbox();
    // Asks to quit on the next loop turn.
    void quit();

    QAction* openInboxAction() const { return openInbox_; }
    // None until the Inbox's review item is connected.
    QAction* reviewAction() const { return review_; }
    QAction* aboutAction() const { return about_; }
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    QAction* settingsAction() const { return settings_; }
    QAction* quitAction() const { return quit_; }

protected:
    // The items' keys work while the menu is open: Qt runs no shortcut of a menu that belongs to no
    // window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    const ShellCommands& commands_;
    MainLoop& loop_;
    // The commands as this menu gives them: Settings… and Quit a turn later.
    ShellCommands deferred_;
    QAction* openInbox_;
    QAction* review_;
    QAction* about_;
    QAction* checkForUpdates_;
    QAction* settings_;
    QAction* quit_;
};

// "Check for Updates…": enabled exactly while a check can start; runs the model's check action, and
// nothing before the updater has set one.
QAction* makeCheckForUpdatesButton(SoftwareUpdateModel& updates, QObject* parent);

} // namespace quillfern
