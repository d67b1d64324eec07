#pragma once

#include "app/ShellCommands.h"
#include "app/SoftwareUpdaterLiveFactory.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QMainWindow;

namespace quillfern {

class AppModel;
class MainLoop;
class MenuBarExtra;
class QuillfernAppDelegate;
class SoftwareUpdateModel;
class SoftwareUpdater;
class WindowOpener;

// The application: its delegate, its windows (the Inbox with the program's menu bar, About, Welcome,
// Settings), the commands the menus send and the tray icon, over the one application model. main()
// runs the process: the termination signals, the application object, the one running copy, the live
// model, this, and the event loop. Main thread.
class QuillfernApp final {
public:
    struct Environment {
        AppModel* model = nullptr;
        MainLoop* loop = nullptr;
        SoftwareUpdater* updater = nullptr;
        SoftwareUpdateModel* updates = nullptr;
        // The program's arguments; bundle values; how the event loop ends.
        QStringList arguments;
        QVariantMap bundleInfo;
        std::function<void()> quitApplication;
        // Makes the Inbox window without its menu bar (the Inbox's own content); the app adds the menu bar.
        std::function<QMainWindow*(AppModel&)> makeInbox;
        // Whether the desktop has a tray for the program's icon; none: it has.
        std::function<bool()> systemTrayAvailable;
    };

    explicit QuillfernApp(Environment environment);
    ~QuillfernApp();
    QuillfernApp(const QuillfernApp&) = delete;
    QuillfernApp& operator=(const QuillfernApp&) = delete;

    // The process's entry; `updateFeed` is where updates are looked for (the build's feed and key
    // in the program).
    static int main(int argc, char** argv, UpdateFeedSettings updateFeed = UpdateFeedSettings::ofBuild());
    // What the program sets on its application object: it lives on in the tray with no window open, so
    // closing the last window never quits it; its style makes each of the toolkit's standard icons once.
    static void configureApplication();

    AppModel& appModel() const { return *environment_.model; }
    QuillfernAppDelegate& appDelegate() const { return *appDelegate_; }
    WindowOpener& opener() const { return *opener_; }
    MenuBarExtra& menuBarExtra() const { return *menuBarExtra_; }
    const ShellCommands& commands() const { return commands_; }

private:
    QWidget* makeInboxWindow();
    QWidget* makeAboutWindow();
    QWidget* makeWelcomeWindow();
    QWidget* makeSettingsWindow();

    Environment environment_;
    ShellCommands commands_;
    std::unique_ptr<WindowOpener> opener_;
    std::unique_ptr<QuillfernAppDelegate> appDelegate_;
    std::unique_ptr<MenuBarExtra> menuBarExtra_;
};

} // namespace quillfern
