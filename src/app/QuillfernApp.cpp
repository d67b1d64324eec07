/*
 * The constructor builds the WindowOpener with one factory per window, and each factory is called
 * later to make its window. It then builds the delegate and fills `commands_`, whose entries route
 * to the opener and the delegate. The tray icon comes last because it holds `commands_` by
 * reference. Each window that a factory makes gets its actions from the same `commands_`.
 */
#include "app/QuillfernApp.h"

#include "app/AboutView.h"
#include "app/FixedWindow.h"
#include "app/MainMenu.h"
#include "app/MenuBarExtra.h"
#include "app/PendingConnections.h"
#include "app/QuillfernAppDelegate.h"
#include "app/QuillfernSettingsWindow.h"
#include "app/SoftwareUpdater.h"
#include "app/WelcomeView.h"
#include "app/WindowOpener.h"
#include "model/AppModel.h"
#include "platform/MainThread.h"

#include <QMainWindow>

namespace quillfern {

QuillfernApp::QuillfernApp(Environment environment)
    : environment_(std::move(environment))
{
    assertMainThread();
    WindowOpener::Factories factories{
        [this] { return makeInboxWindow(); },
        [this] { return makeAboutWindow(); },
        [this] { return makeWelcomeWindow(); },
        [this] { return makeSettingsWindow(); },
    };
    // The factories capture `this`, so the opener must not call them after the app is destroyed.
    opener_ = std::make_unique<WindowOpener>(std::move(factories), *environment_.loop);
    appDelegate_ = std::make_unique<QuillfernAppDelegate>(QuillfernAppDelegate::Environment{
        environment_.model,
        opener_.get(),
        environment_.updater,
        environment_.loop,
        environment_.arguments,
        environment_.bundleInfo,
        environment_.quitApplication,
        environment_.systemTrayAvailable,
    });
    // The commands capture raw pointers to the opener and the delegate, so they are filled only
    // after both exist; the members own both objects for the app's lifetime.
    WindowOpener* opener = opener_.get();
    QuillfernAppDelegate* delegate = appDelegate_.get();
    commands_.openInbox = [opener] { opener->openApplicationWindow(ApplicationWindow::inbox); };
    commands_.openAbout = [opener] { opener->openApplicationWindow(ApplicationWindow::about); };
    commands_.openWelcome = [opener] { opener->openApplicationWindow(ApplicationWindow::welcome); };
    commands_.openSettings = [opener] { opener->openSettingsWindow(); };
    // The TerminateReply is dropped; the delegate itself shows or raises any question.
    commands_.quit = [delegate] { delegate->applicationShouldTerminate(); };
    // Built after `commands_` is complete, since the tray menu reads these commands when its items
    // run.
    menuBarExtra_ = std::make_unique<MenuBarExtra>(*environment_.model, *environment_.updates, commands_,
                                                   *environment_.loop);
}

QuillfernApp::~QuillfernApp()
{
    // Windows made by the opener reach the commands: they go first.
    for (QWidget* window : {opener_->window(ApplicationWindow::inbox), opener_->window(ApplicationWindow::about),
                            opener_->window(ApplicationWindow::welcome), opener_->settingsWindow()})
        delete window;
}

QWidget* QuillfernApp::makeInboxWindow()
{
    // With no makeInbox function, or when it returns null, no window is made and null goes back to
    // the opener.
    QMainWindow* inbox = environment_.makeInbox ? environment_.makeInbox(*environment_.model) : nullptr;
    // The program's menu bar goes only on a window that was actually made.
    if (inbox)
        installMainMenu(*inbox, *environment_.model, *environment_.updates, commands_);
    return inbox;
}

QWidget* QuillfernApp::makeAboutWindow()
{
    auto* about = new AboutView;
    configureFixedWindow(*about, AboutView::kSize);
    // The About, Welcome and Settings windows get the shared window actions from the same
    // commands.
    addWindowActions(*about, commands_);
    return about;
}

QWidget* QuillfernApp::makeWelcomeWindow()
{
    auto* welcome = new WelcomeView(*environment_.model);
    configureFixedWindow(*welcome, WelcomeView::kSize);
    addWindowActions(*welcome, commands_);
    return welcome;
}

QWidget* QuillfernApp::makeSettingsWindow()
{
    auto* settings = new QuillfernSettingsWindow;
    // The frame comes from PendingConnections, so the Settings window itself holds no knowledge of
    // the panes.
    settings->setContent(PendingConnections::makeSettingsContent(*environment_.model));
    addWindowActions(*settings, commands_);
    return settings;
}

} // namespace quillfern
