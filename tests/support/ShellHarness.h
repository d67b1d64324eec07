#pragma once

// The application shell over a model of fakes: the real QuillfernApp (opener, delegate, menus, tray
// menu, About, Welcome and Settings windows) on a ModelHarness, with a recording activation, an
// update model and updater of its own, a plain main window standing in for the Inbox's content, and a
// quit that is only counted.

#include "app/MenuBarExtra.h"
#include "app/MenuBarView.h"
#include "app/QuillfernApp.h"
#include "app/QuillfernAppDelegate.h"
#include "app/SoftwareUpdateModel.h"
#include "app/SoftwareUpdater.h"
#include "app/WindowOpener.h"
#include "platform/ApplicationWindowRegistry.h"
#include "platform/BundleInfo.h"
#include "support/FakeSoftwareUpdateComponent.h"
#include "support/ModelHarness.h"
#include "support/RecordingActivation.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace quillfern::testing {

class ShellHarness {
public:
    ShellHarness() = default;
    ~ShellHarness()
    {
        app.reset();
        // Windows the test left open go with the shell.
        for (QWidget* window : applicationWindowRegistry().windows())
            delete window;
    }
    ShellHarness(const ShellHarness&) = delete;
    ShellHarness& operator=(const ShellHarness&) = delete;

    // Makes the model when there is none, then the shell over it.
    QuillfernApp& make()
    {
        if (!models.model)
            models.make();
        app = std::make_unique<QuillfernApp>(QuillfernApp::Environment{
            models.model.get(),
            &models.loop,
            &updater,
            &updates,
            arguments,
            bundleInfo,
            [this] { ++quitCount; },
            [this](AppModel& model) { return makeInbox(model); },
            [this] { return trayAvailable; },
        });
        return *app;
    }

    // Launching as the program does: the synchronous part, then the rest on the next turns.
    void launch()
    {
        if (!app)
            make();
        app->appDelegate().applicationDidFinishLaunching();
        models.settle();
    }

    QuillfernAppDelegate& delegate() const { return app->appDelegate(); }
    WindowOpener& opener() const { return app->opener(); }
    MenuBarView& trayMenu() const { return app->menuBarExtra().menu(); }
    QWidget* window(ApplicationWindow window) const { return app->opener().window(window); }

    ModelHarness models;
    RecordingActivation activation;
    SoftwareUpdateModel updates;
    // Its component is a fake the test drives (made when the updater starts).
    FakeSoftwareUpdateComponentFactory components;
    SoftwareUpdater updater{updates, models.loop, components.factory()};
    QStringList arguments{QStringLiteral("quillfern")};
    QVariantMap bundleInfo = BundleInfo::main();
    int quitCount = 0;
    // Whether the desktop has a tray.
    bool trayAvailable = true;
    // What happened, in order, as far as the test follows it: "inbox" when an Inbox window is made.
    QStringList events;
    // Whether the model had started when the Inbox window was made.
    bool modelStartedBeforeInbox = false;
    bool updaterStartedBeforeInbox = false;
    std::unique_ptr<QuillfernApp> app;

private:
    QMainWindow* makeInbox(AppModel& model)
    {
        modelStartedBeforeInbox = model.didStart();
        updaterStartedBeforeInbox = updater.hasStarted();
        events.append(QStringLiteral("inbox"));
        auto* inbox = new QMainWindow;
        inbox->setObjectName(QStringLiteral("inbox"));
        inbox->setWindowTitle(QStringLiteral("Quillfern"));
        inbox->setCentralWidget(new QLabel(QStringLiteral("The Inbox's content"), inbox));
        return inbox;
    }
};

} // namespace quillfern::testing
