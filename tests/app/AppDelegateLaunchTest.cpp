#include "app/ApplicationWindow.h"
#include "services/LiveLoginItemService.h"
#include "support/DeferredRunner.h"
#include "support/ShellHarness.h"

#include <QTemporaryDir>

#include <chrono>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ShellHarness;

TEST(AppDelegateLaunch, WhatOpensFollowsTheLoginMarkerTheFolderAndWhetherWelcomeWasSeen)
{
    struct Case {
        const char* name;
        bool loginItem;
        bool folder;
        bool welcomeSeen;
        bool tray;
        bool inbox;
        bool welcome;
    };
    const Case cases[] = {
        {"first launch", false, false, false, true, true, true},
        {"no folder, welcome seen", false, false, true, true, true, false},
        {"folder chosen", false, true, false, true, true, false},
        {"folder chosen, welcome seen", false, true, true, true, true, false},
        {"at login with a folder", true, true, false, true, false, false},
        {"at login with a folder, welcome seen", true, true, true, true, false, false},
        {"at login without a folder", true, false, false, true, true, true},
        {"at login without a folder, welcome seen", true, false, true, true, true, false},
        // Nothing would show that the program runs: the Inbox opens, once, at this launch.
        {"at login with a folder, no tray", true, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ShellHarness shell;
        if (c.loginItem)
            shell.arguments.append(QString::fromLatin1(kLoginItemLaunchArgument));
        if (c.folder)
            shell.models.watchFolderStore->folder = QUrl::fromLocalFile(folder.path());
        if (c.welcomeSeen)
            shell.models.preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
        shell.trayAvailable = c.tray;
        shell.make();
        QObject::connect(shell.models.model.get(), &AppModel::hasSeenWelcomeChanged,
                         [&shell] { shell.events.append(QStringLiteral("welcome seen")); });

        shell.app->appDelegate().applicationDidFinishLaunching();
        EXPECT_FALSE(shell.models.model->didStart()) << "the model starts on the next turn";
        EXPECT_TRUE(shell.activation.calls.isEmpty());
        shell.models.settle();

        EXPECT_TRUE(shell.models.model->didStart());
        EXPECT_EQ(shell.window(ApplicationWindow::inbox) != nullptr, c.inbox);
        EXPECT_EQ(shell.window(ApplicationWindow::welcome) != nullptr, c.welcome);
        EXPECT_TRUE(shell.updater.hasStarted());
        QStringList expectedEvents;
        QStringList expectedCalls;
        if (c.inbox) {
            EXPECT_TRUE(shell.modelStartedBeforeInbox) << "the model starts first";
            expectedEvents << QStringLiteral("inbox");
            expectedCalls << QStringLiteral("regular") << QStringLiteral("activate inbox");
        }
        if (c.welcome) {
            expectedEvents << QStringLiteral("welcome seen");
            expectedCalls << QStringLiteral("regular") << QStringLiteral("activate welcome");
            EXPECT_EQ(shell.models.preferences->value(QStringLiteral("quillfern.welcome-seen")),
                      PreferenceStore::Value(true));
        }
        EXPECT_EQ(shell.events, expectedEvents);
        // Then each new window comes to the front once more when its registration takes effect.
        if (c.inbox)
            expectedCalls << QStringLiteral("regular") << QStringLiteral("activate inbox");
        if (c.welcome)
            expectedCalls << QStringLiteral("regular") << QStringLiteral("activate welcome");
        EXPECT_EQ(shell.activation.calls, expectedCalls) << shell.activation.calls.join(QStringLiteral(", ")).toStdString();
        // Nobody asked for these windows at that moment: every activation of the launch is the
        // program's own, so a window manager may keep focus where the person has put it since.
        EXPECT_EQ(shell.activation.unrequested, shell.activation.activated);
    }
}

// At launch the Inbox is made on one turn, its records listed, and shown on the next: its making
// and its first layout and paint are not one long turn of the loop.
TEST(AppDelegateLaunch, TheInboxIsMadeOnOneTurnAndShownOnTheNext)
{
    ShellHarness shell;
    shell.models.preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
    shell.make();
    shell.app->appDelegate().applicationDidFinishLaunching();
    QWidget* inbox = nullptr;
    for (int turn = 0; turn < 1000 && !inbox; ++turn) {
        shell.models.runner.runAll();
        shell.models.loop.runOneTurn();
        inbox = shell.window(ApplicationWindow::inbox);
    }
    ASSERT_NE(inbox, nullptr);
    EXPECT_FALSE(inbox->isVisible()) << "made, not shown yet";
    EXPECT_TRUE(shell.activation.calls.isEmpty());
    EXPECT_FALSE(shell.updater.hasStarted());
    shell.models.loop.runOneTurn();
    EXPECT_TRUE(inbox->isVisible());
    EXPECT_EQ(shell.activation.calls, (QStringList{QStringLiteral("regular"), QStringLiteral("activate inbox")}));
    EXPECT_EQ(shell.events, QStringList{QStringLiteral("inbox")}) << "made once";
    shell.models.settle();
    EXPECT_EQ(shell.window(ApplicationWindow::inbox), inbox);
    EXPECT_TRUE(shell.updater.hasStarted());
}

TEST(AppDelegateLaunch, TheUpdaterStartsLastAndWelcomeIsMarkedSeenBeforeItOpens)
{
    ShellHarness shell;
    shell.make();
    bool markedBeforeWelcome = false;
    QObject::connect(shell.models.model.get(), &AppModel::hasSeenWelcomeChanged, [&] {
        markedBeforeWelcome = shell.window(ApplicationWindow::welcome) == nullptr && !shell.updater.hasStarted();
    });
    shell.launch();
    ASSERT_NE(shell.window(ApplicationWindow::welcome), nullptr);
    EXPECT_TRUE(markedBeforeWelcome);
    EXPECT_FALSE(shell.updaterStartedBeforeInbox);
    EXPECT_TRUE(shell.updater.hasStarted());
    // The Welcome window opened after the Inbox and is the one in front.
    EXPECT_EQ(applicationWindowRegistry().frontWindow(), shell.window(ApplicationWindow::welcome));
}

TEST(AppDelegateLaunch, ALaunchThatOpensNoWindowLeavesThePolicyAloneAndReopeningOpensTheInbox)
{
    QTemporaryDir folder;
    ShellHarness shell;
    shell.arguments.append(QString::fromLatin1(kLoginItemLaunchArgument));
    shell.models.watchFolderStore->folder = QUrl::fromLocalFile(folder.path());
    shell.launch();
    EXPECT_EQ(shell.window(ApplicationWindow::inbox), nullptr);
    EXPECT_TRUE(shell.activation.calls.isEmpty());
    EXPECT_EQ(shell.activation.current, ActivationPolicy::accessory);

    // Launching the program again, as a second copy asks: the person's request.
    shell.delegate().applicationShouldHandleReopen();
    ASSERT_NE(shell.window(ApplicationWindow::inbox), nullptr);
    shell.models.settle();
    EXPECT_FALSE(shell.activation.activated.isEmpty());
    EXPECT_TRUE(shell.activation.unrequested.isEmpty());
    EXPECT_EQ(shell.activation.current, ActivationPolicy::regular);
    EXPECT_EQ(shell.window(ApplicationWindow::inbox)->size(), WindowOpener::kInboxSize);

    // With the Inbox on screen, another launch brings the window used last forward and opens nothing.
    shell.models.settle();
    shell.activation.calls.clear();
    shell.delegate().applicationShouldHandleReopen();
    EXPECT_EQ(shell.activation.calls, QStringList{QStringLiteral("activate")});
    EXPECT_EQ(shell.events, QStringList{QStringLiteral("inbox")});
}

// The stored folder lies on a server that stopped answering before the launch: its look is held on
// a worker that never runs, and the windows open as soon as those of a launch on a healthy disk,
// with the folder counted as a disk that is not connected once the watcher's own look says so (the
// launch's short wait alone cannot tell a stopped server from a slow one).
TEST(AppDelegateLaunch, TheWindowsOpenAtOnceWhileTheStoredFoldersLookNeverAnswers)
{
    QTemporaryDir folder;
    ShellHarness shell;
    DeferredRunner stuck(shell.models.loop);
    shell.models.folderLooks = &stuck;
    const QUrl watched = QUrl::fromLocalFile(folder.path());
    shell.models.watchFolderStore->folder = watched;
    shell.models.watchFolderStore->recorded = watched;
    shell.launch();
    ASSERT_EQ(stuck.pendingCount(), 1);
    EXPECT_EQ(shell.window(ApplicationWindow::inbox), nullptr) << "a healthy disk answers first";

    // Half a second, whatever the folder does.
    shell.models.loop.advance(std::chrono::milliseconds(500));
    shell.models.settle();

    EXPECT_NE(shell.window(ApplicationWindow::inbox), nullptr);
    EXPECT_EQ(shell.models.model->watchFolderURL(), watched);
    EXPECT_NE(shell.models.model->watcherStatus(), WatcherStatus::volumeNotConnected);
    shell.models.monitor->reportStatus(WatcherStatus::volumeNotConnected);
    EXPECT_EQ(shell.models.model->watcherStatus(), WatcherStatus::volumeNotConnected);
    EXPECT_EQ(shell.models.watchFolderStore->loads, 0) << "nothing of the folder was asked on this thread";
    EXPECT_TRUE(shell.updater.hasStarted());
}

TEST(AppDelegateLaunch, TheIconComesFromTheBundleWhenItNamesOne)
{
    struct Case {
        const char* name;
        QVariant icon;
        bool set;
    };
    const Case cases[] = {
        {"the bundle's icon", QStringLiteral("quillfern"), true},
        {"missing", QVariant(), false},
        {"not a string", QVariant(7), false},
        {"blank", QStringLiteral("  "), false},
        {"no such resource", QStringLiteral("nothing-here"), false},
        {"a path", QStringLiteral("../quillfern"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setWindowIcon(QIcon());
        ShellHarness shell;
        shell.bundleInfo.remove(QString::fromLatin1(BundleInfo::kIconFile));
        if (c.icon.isValid())
            shell.bundleInfo.insert(QString::fromLatin1(BundleInfo::kIconFile), c.icon);
        shell.launch();
        EXPECT_EQ(!QApplication::windowIcon().isNull(), c.set);
    }
    QApplication::setWindowIcon(QIcon());
}

} // namespace
} // namespace quillfern
