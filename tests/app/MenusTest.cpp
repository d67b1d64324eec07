/*
 * Tests the application's menus: the Inbox window's menu bar, the tray menu and its icon, and the
 * WebLinks rules for support links. A fixture makes the shell and opens the Inbox before each
 * menu-bar test, while the tray tests make their own ShellHarness. The items helper flattens a
 * menu into a string list, so one equality checks order, separators and shortcuts together; items
 * are then triggered by their exact titles. Some tray actions take effect only on the next turn of
 * the shell's loop, so those tests check state both before and after runOneTurn.
 */
#include "app/MainMenu.h"
#include "app/PendingConnections.h"
#include "app/ShellCommands.h"
#include "app/WebLinks.h"
#include "platform/QuillfernHelp.h"
#include "support/Artifacts.h"
#include "support/RecordingUrlHandler.h"
#include "support/ShellHarness.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ShellHarness;

// Each item as "title" or "title [key]", separators as "—".
QStringList items(const QMenu& menu)
{
    QStringList listed;
    for (const QAction* action : menu.actions()) {
        // The separator check comes first; after that, only items with a shortcut get the
        // bracketed key. toString() defaults to the portable form, which is why the expected lists
        // spell keys as Ctrl+Q or Meta+Ctrl+S.
        if (action->isSeparator())
            listed.append(QStringLiteral("—"));
        else if (action->shortcut().isEmpty())
            listed.append(action->text());
        else
            listed.append(action->text() + QStringLiteral(" [") + action->shortcut().toString() + QLatin1Char(']'));
    }
    return listed;
}

// Returns the first action whose text matches exactly, including any trailing ellipsis. A missing
// title records a non-fatal failure and returns null, so a caller that goes on to use the result
// guards it with ASSERT, as the sidebar check does.
QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

QMenu* menuTitled(QMenuBar& bar, const QString& title)
{
    // Returns null, without recording a failure, when no top-level menu has that title.
    for (QAction* action : bar.actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

QStringList titles(const QMenuBar& bar)
{
    QStringList listed;
    for (const QAction* action : bar.actions())
        listed.append(action->text());
    return listed;
}

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.make();
        // The Inbox is opened through the app's commands so that its window and menu bar exist
        // before every test body.
        shell.app->commands().openInbox();
        inbox = qobject_cast<QMainWindow*>(shell.window(ApplicationWindow::inbox));
        // An ASSERT in SetUp keeps the test body from running when the Inbox window is missing.
        ASSERT_TRUE(inbox);
    }

    ShellHarness shell;
    QMainWindow* inbox = nullptr;
};

TEST_F(MainMenuTest, MenusComeInTheirOrderWithTheirKeys)
{
    QMenuBar& bar = *inbox->menuBar();
    // The Inbox's own Edit and Screenshot menus stand between File, View and Help once connected.
    QStringList expectedMenus{QStringLiteral("Quillfern"), QStringLiteral("File"), QStringLiteral("View"), QStringLiteral("Help")};
    QStringList shown = titles(bar);
    // Edit and Screenshot are dropped before comparing, so the check holds whether or not the
    // Inbox's own menus are connected yet.
    shown.removeAll(QStringLiteral("Edit"));
    shown.removeAll(QStringLiteral("Screenshot"));
    EXPECT_EQ(shown, expectedMenus);

    EXPECT_EQ(items(*menuTitled(bar, QStringLiteral("Quillfern"))),
              (QStringList{QStringLiteral("About Quillfern"), QStringLiteral("Check for Updates…"), QStringLiteral("—"),
                           QStringLiteral("Settings… [Ctrl+,]"), QStringLiteral("—"), QStringLiteral("Quit Quillfern [Ctrl+Q]")}));
    EXPECT_EQ(items(*menuTitled(bar, QStringLiteral("File"))), QStringList{QStringLiteral("Close [Ctrl+W]")});
    EXPECT_EQ(items(*menuTitled(bar, QStringLiteral("View"))), QStringList{QStringLiteral("Hide Sidebar [Meta+Ctrl+S]")});
    EXPECT_EQ(items(*menuTitled(bar, QStringLiteral("Help"))),
              (QStringList{QStringLiteral("Quillfern Help [F1]"), QStringLiteral("Welcome to Quillfern"), QStringLiteral("—"),
                           QStringLiteral("Quillfern Support Website"), QStringLiteral("Contact Support…")}));

    // The window is shown so the grabs draw real menus; the grabs are saved as artifacts and are
    // not compared.
    inbox->show();
    testing::saveArtifact(inbox->grab().toImage(), QStringLiteral("app"), QStringLiteral("main-menu-bar"));
    for (const char* name : {"Quillfern", "Help"}) {
        QMenu* menu = menuTitled(bar, QString::fromLatin1(name));
        // Each menu pops up just below the bar, is grabbed and is closed before the next, so only
        // one is open at a time.
        menu->popup(inbox->mapToGlobal(QPoint(0, bar.height())));
        testing::saveArtifact(menu->grab().toImage(), QStringLiteral("app"),
                              QStringLiteral("main-menu-") + QString::fromLatin1(name).toLower());
        menu->close();
    }
}

// Links of a build with a site and a mailbox, and of one without (the default): the bundled help then.
TEST(WebLinks, GoToTheSiteWhenOneIsSetAndToTheBundledHelpOtherwise)
{
    // The fallback for every case that lacks a site or a mailbox.
    const QUrl help = QUrl::fromLocalFile(QStringLiteral("/usr/share/quillfern/help/qf-troubleshooting.html"));
    struct Case {
        QByteArray website;
        QString page;
        QUrl expected;
    };
    // With a site, a page resolves against it, and an empty page gives the site itself. With an
    // empty site, the page is ignored and the help fallback is returned.
    const Case pages[] = {
        {"https://quillfern.org/", QStringLiteral("support.html"), QUrl(QStringLiteral("https://quillfern.org/support.html"))},
        {"https://quillfern.org/", QString(), QUrl(QStringLiteral("https://quillfern.org/"))},
        {"", QStringLiteral("support.html"), help},
        {"", QString(), help},
    };
    for (const Case& c : pages)
        EXPECT_EQ(WebLinks::pageOf(c.website, c.page, help), c.expected) << c.website.toStdString();
    // mailTo follows the same rule: an address gives a mailto URL, and an empty address gives the
    // fallback.
    EXPECT_EQ(WebLinks::mailTo("help@quillfern.org", help), QUrl(QStringLiteral("mailto:help@quillfern.org")));
    EXPECT_EQ(WebLinks::mailTo("", help), help);
}

TEST_F(MainMenuTest, HelpItemsOpenTheirPagesAndLinks)
{
    // Collects, in order, the URLs the triggered items open, which the size and index checks below
    // depend on.
    RecordingUrlHandler handler;
    QMenu& help = *menuTitled(*inbox->menuBar(), QStringLiteral("Help"));
    item(help, QStringLiteral("Quillfern Help"))->trigger();
    item(help, QStringLiteral("Quillfern Support Website"))->trigger();
    item(help, QStringLiteral("Contact Support…"))->trigger();
    ASSERT_EQ(handler.opened.size(), 3);
    EXPECT_EQ(handler.opened[0], QuillfernHelp::startPageURL());
    EXPECT_EQ(handler.opened[1], WebLinks::supportPageURL());
    EXPECT_EQ(handler.opened[2], WebLinks::supportEmailURL());
    // This build's site and mailbox, or, without them, the help the program carries.
    const QUrl troubleshooting = QuillfernHelp::pageURL(QuillfernHelp::Anchor::troubleshooting);
    // Which link comes back depends on whether the build sets a site and a mailbox, so either the
    // expected scheme or the bundled troubleshooting page is accepted.
    EXPECT_TRUE(handler.opened[1].scheme() == QStringLiteral("https") || handler.opened[1] == troubleshooting)
        << handler.opened[1].toString().toStdString();
    EXPECT_TRUE(handler.opened[2].scheme() == QStringLiteral("mailto") || handler.opened[2] == troubleshooting)
        << handler.opened[2].toString().toStdString();

    // The welcome-seen preference is read before opening Welcome so it can be compared afterwards.
    const auto preferencesBefore = shell.models.preferences->value(QStringLiteral("quillfern.welcome-seen"));
    // Cleared so that the first recorded activation call is the one the Welcome item made.
    shell.activation.calls.clear();
    item(help, QStringLiteral("Welcome to Quillfern"))->trigger();
    ASSERT_TRUE(shell.window(ApplicationWindow::welcome));
    EXPECT_EQ(shell.activation.calls.first(), QStringLiteral("regular"));
    EXPECT_EQ(shell.models.preferences->value(QStringLiteral("quillfern.welcome-seen")), preferencesBefore)
        << "opening it from the menu changes no preference";
}

TEST_F(MainMenuTest, TheApplicationMenuOpensWindowsAndQuitsThroughTheDecision)
{
    QMenu& application = *menuTitled(*inbox->menuBar(), QStringLiteral("Quillfern"));
    item(application, QStringLiteral("About Quillfern"))->trigger();
    EXPECT_TRUE(shell.window(ApplicationWindow::about));
    item(application, QStringLiteral("Settings…"))->trigger();
    EXPECT_TRUE(shell.opener().settingsWindow());
    // From the application menu, Quit reaches the count at once, with no loop turn, unlike the
    // tray's Quit below.
    item(application, QStringLiteral("Quit Quillfern"))->trigger();
    EXPECT_EQ(shell.quitCount, 1);

    QAction* sidebar = item(*menuTitled(*inbox->menuBar(), QStringLiteral("View")), QStringLiteral("Hide Sidebar"));
    ASSERT_TRUE(sidebar);
    sidebar->trigger();
    // After the toggle, the item's text must name what the next trigger would do, whichever state
    // the sidebar ended up in.
    EXPECT_EQ(sidebar->text(), PendingConnections::isSidebarVisible(*inbox) ? QStringLiteral("Hide Sidebar")
                                                                            : QStringLiteral("Show Sidebar"));
}

TEST_F(MainMenuTest, CheckForUpdatesFollowsTheUpdateModelInPlace)
{
    QMenu& application = *menuTitled(*inbox->menuBar(), QStringLiteral("Quillfern"));
    QAction* check = item(application, QStringLiteral("Check for Updates…"));
    QAction* tray = shell.trayMenu().checkForUpdatesAction();
    // Both the menu-bar and tray items start disabled, and triggering the disabled item calls
    // nothing, so checks stays 0.
    EXPECT_FALSE(check->isEnabled()) << "disabled before the updater has started";
    EXPECT_FALSE(tray->isEnabled());
    int checks = 0;
    check->trigger();
    EXPECT_EQ(checks, 0);

    // Once an action is installed and checking is allowed, both items enable together; one trigger
    // each makes checks 2.
    shell.updates.setCheckForUpdatesAction([&checks] { ++checks; });
    shell.updates.setCanCheckForUpdates(true);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(tray->isEnabled());
    // The tray keeps the same action object, so the update model changes the items in place.
    EXPECT_EQ(shell.trayMenu().checkForUpdatesAction(), tray) << "the menu is not made again";
    tray->trigger();
    check->trigger();
    EXPECT_EQ(checks, 2);
    shell.updates.setCanCheckForUpdates(false);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(tray->isEnabled());
}

TEST(TrayMenu, ItemsComeInTheirOrderAndActAsTheirTurnSays)
{
    ShellHarness shell;
    shell.make();
    MenuBarView& menu = shell.trayMenu();
    QStringList expected{QStringLiteral("Open Quillfern [Ctrl+O]"), QStringLiteral("—"), QStringLiteral("About Quillfern"),
                         QStringLiteral("Check for Updates…"), QStringLiteral("Settings… [Ctrl+,]"), QStringLiteral("—"),
                         QStringLiteral("Quit Quillfern [Ctrl+Q]")};
    // The Inbox's review item follows Open Quillfern once it is connected.
    if (menu.reviewAction())
        expected.insert(1, items(menu).at(1));
    // Where the review item exists, its title is copied from the menu's second entry, so only its
    // presence and position are checked.
    EXPECT_EQ(items(menu), expected);

    menu.popup(QPoint(100, 100));
    testing::saveArtifact(menu.grab().toImage(), QStringLiteral("app"), QStringLiteral("tray-menu"));
    menu.close();

    // Settings…: the regular policy at once, the window on the next turn.
    menu.settingsAction()->trigger();
    // Settings switches the activation policy to regular at once but opens the window only after
    // one loop turn.
    EXPECT_EQ(shell.activation.calls, QStringList{QStringLiteral("regular")});
    EXPECT_FALSE(shell.opener().settingsWindow());
    shell.models.loop.runOneTurn();
    ASSERT_TRUE(shell.opener().settingsWindow());
    EXPECT_TRUE(shell.opener().settingsWindow()->isVisible());

    // Open Quillfern: at once.
    menu.openInboxAction()->trigger();
    EXPECT_TRUE(shell.window(ApplicationWindow::inbox));

    // Quit: on the next turn, through the quit decision.
    menu.quitAction()->trigger();
    // Quit is deferred: the count stays 0 until the next turn runs the quit decision.
    EXPECT_EQ(shell.quitCount, 0);
    shell.models.loop.runOneTurn();
    EXPECT_EQ(shell.quitCount, 1);
}

TEST(TrayMenu, CtrlQInTheOpenMenuAsksLikeTheApplicationMenu)
{
    ShellHarness shell;
    shell.make();
    shell.models.start();
    // The models are started and one prompt is queued, so there is a screenshot waiting when quit
    // is asked for.
    shell.models.model->setPromptQueue({QUuid::createUuid()});
    MenuBarView& menu = shell.trayMenu();
    menu.popup(QPoint(50, 50));
    // The key click is sent only once the popup is exposed, so Ctrl+Q reaches the open menu.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Q, Qt::ControlModifier);
    // One turn lets the deferred quit reach the decision, which asks the question instead of
    // quitting, so the count stays 0.
    shell.models.loop.runOneTurn();
    EXPECT_TRUE(shell.delegate().quitConfirmation()) << "a screenshot waits: the question is asked";
    EXPECT_EQ(shell.quitCount, 0);
}

TEST(TrayMenu, TheIconIsAskedForWhileTheMenuBarPreferenceIsOn)
{
    ShellHarness shell;
    shell.make();
    MenuBarExtra& extra = shell.app->menuBarExtra();
    EXPECT_TRUE(extra.trayIcon().isVisible());
    EXPECT_EQ(extra.trayIcon().toolTip(), QStringLiteral("Quillfern"));
    EXPECT_FALSE(extra.trayIcon().icon().isNull());
    // Drawn for a panel of any colour: at a panel's size it has both light and dark pixels.
    const QImage drawn = extra.trayIcon().icon().pixmap(22, 22).toImage();
    int light = 0;
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // Pixels with alpha below 200 are skipped; of the rest, lightness above 0.6 counts as
            // light and below 0.4 as dark, and mid-tones count as neither.
            if (pixel.alpha() < 200)
                continue;
            if (pixel.lightnessF() > 0.6)
                ++light;
            else if (pixel.lightnessF() < 0.4)
                ++dark;
        }
    }
    // More than ten of each is required, so a few stray edge pixels cannot pass on their own.
    EXPECT_GT(light, 10) << "seen on a dark panel";
    EXPECT_GT(dark, 10) << "seen on a light panel";
    EXPECT_EQ(extra.trayIcon().contextMenu(), &extra.menu());
    // Turning the model's menu-bar setting off hides the icon, and turning it on shows it again,
    // with no loop turn in between.
    shell.models.model->setMenuBarEnabled(false);
    EXPECT_FALSE(extra.trayIcon().isVisible());
    shell.models.model->setMenuBarEnabled(true);
    EXPECT_TRUE(extra.trayIcon().isVisible());
}

} // namespace
} // namespace quillfern
