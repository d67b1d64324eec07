/*
 * Tests the window opener through the shell: opening an already open window brings that same
 * window forward, and reopening after a close builds a new one at its default size. Ctrl+W closes
 * each kind of window with its own action, without Qt reporting an ambiguous shortcut. The
 * activation policy stays regular while any application window is open, minimised ones included,
 * and goes accessory when the last one closes; windows outside the registry change nothing.
 * Closing every window does not quit, and the Settings window takes the size of the pane it is
 * given.
 */
#include "app/QuillfernSettingsWindow.h"
#include "app/ShellCommands.h"
#include "support/ShellHarness.h"

#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ShellHarness;

// Shows the window, waits until it has keyboard focus and presses Ctrl+W there.
void pressCtrlW(QWidget* window)
{
    // ASSERT in a void helper only leaves the helper; the caller's next EXPECT still runs.
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
}

TEST(WindowOpener, OpeningAnOpenWindowBringsItForwardAndANewOpeningStartsAfresh)
{
    ShellHarness shell;
    shell.make();
    shell.app->commands().openInbox();
    // QPointer becomes null when the window is deleted, which the checks after the close rely on.
    QPointer<QWidget> inbox = shell.window(ApplicationWindow::inbox);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->size(), WindowOpener::kInboxSize);
    // A changed size and a minimised state, to see the second open restore the window and a later
    // new window not keep the size.
    inbox->resize(700, 500);
    inbox->showMinimized();

    shell.app->commands().openInbox();
    EXPECT_EQ(shell.window(ApplicationWindow::inbox), inbox.data()) << "one Inbox";
    EXPECT_FALSE(inbox->isMinimized());
    // One recorded event: the second open brought the window forward without a new opening.
    EXPECT_EQ(shell.events, QStringList{QStringLiteral("inbox")});

    inbox->close();
    // Closing only schedules deletion; sending deferred deletes now makes the QPointer null before
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(inbox) << "a closed window is gone";
    EXPECT_EQ(shell.window(ApplicationWindow::inbox), nullptr);
    shell.app->commands().openInbox();
    ASSERT_TRUE(shell.window(ApplicationWindow::inbox));
    // The new Inbox starts at kInboxSize again, not at the 700 by 500 of the closed one.
    EXPECT_EQ(shell.window(ApplicationWindow::inbox)->size(), WindowOpener::kInboxSize) << "no size is kept";
    EXPECT_EQ(shell.events.size(), 2);
}

TEST(WindowOpener, AWindowThatCannotBeMadeOpensNothingAndLeavesThePolicy)
{
    ShellHarness shell;
    shell.make();
    // An opener with an empty first argument, so no window can be made; it must neither make a
    // window nor touch the policy.
    WindowOpener opener({}, shell.models.loop);
    opener.openApplicationWindow(ApplicationWindow::inbox);
    opener.openSettingsWindow();
    EXPECT_TRUE(shell.activation.calls.isEmpty());
    EXPECT_EQ(opener.window(ApplicationWindow::inbox), nullptr);
}

TEST(WindowOpener, CtrlWClosesTheActiveWindowEachWithItsOwnKey)
{
    ShellHarness shell;
    shell.make();
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> window;
    };
    const Case cases[] = {
        {"Inbox", shell.app->commands().openInbox, [&] { return shell.window(ApplicationWindow::inbox); }},
        {"About", shell.app->commands().openAbout, [&] { return shell.window(ApplicationWindow::about); }},
        {"Welcome", shell.app->commands().openWelcome, [&] { return shell.window(ApplicationWindow::welcome); }},
        {"Settings", shell.app->commands().openSettings, [&] { return shell.opener().settingsWindow(); }},
    };
    // A key pressed where two enabled actions share it fires neither; Qt says so on the terminal.
    QStringList ambiguities;
    // A static pointer, because a QtMessageHandler is a plain function pointer and the lambda
    // below cannot capture.
    static QStringList* seen = nullptr;
    seen = &ambiguities;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("Ambiguous")))
            seen->append(text);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        QPointer<QWidget> window = c.window();
        pressCtrlW(window);
        // Passes when the window is gone or merely hidden.
        EXPECT_FALSE(window && window->isVisible());
    }
    // The earlier handler is put back before checking, so later output goes where it did.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ambiguities.isEmpty()) << ambiguities.join(QLatin1Char('\n')).toStdString();
}

TEST(WindowOpener, TheProgramLeavesTheRegularPolicyWhenItsLastWindowCloses)
{
    ShellHarness shell;
    shell.models.preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
    // Launching opens the Inbox and starts watching windows close.
    shell.launch();
    shell.app->commands().openAbout();
    shell.models.settle();
    QWidget* about = shell.window(ApplicationWindow::about);
    ASSERT_TRUE(about);
    // A minimised application window still counts as open for the policy.
    about->showMinimized();
    EXPECT_EQ(shell.activation.current, ActivationPolicy::regular);

    shell.window(ApplicationWindow::inbox)->close();
    shell.models.settle();
    EXPECT_EQ(shell.activation.current, ActivationPolicy::regular) << "the minimised About window keeps it";

    // A window of the program that is not one of its application windows changes nothing.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.show();
    about->close();
    shell.models.settle();
    EXPECT_EQ(shell.activation.current, ActivationPolicy::accessory);

    // Cleared so that only the calls made by the closes below are counted.
    shell.activation.calls.clear();
    QWidget unregistered;
    unregistered.show();
    unregistered.close();
    panel.close();
    shell.models.settle();
    EXPECT_TRUE(shell.activation.calls.isEmpty()) << shell.activation.calls.join(QStringLiteral(", ")).toStdString();
}

TEST(WindowOpener, ClosingEveryWindowDoesNotEndTheProgram)
{
    ShellHarness shell;
    shell.make();
    const QString applicationName = QCoreApplication::applicationName();
    const QString desktopFileName = QGuiApplication::desktopFileName();
    // configureApplication changes application-wide settings; the name, desktop file name and
    // quit-on-last-window setting are restored after the loop.
    QuillfernApp::configureApplication();
    shell.app->commands().openInbox();
    shell.app->commands().openAbout();
    shell.models.settle();
    QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
    bool stillRunning = false;
    // Inside the event loop, as the program runs: every window closes, and two turns later the loop
    // still runs (a quit would have ended it first).
    QTimer::singleShot(0, [&] {
        for (QWidget* window : applicationWindowRegistry().windows())
            window->close();
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                stillRunning = aboutToQuit.isEmpty();
                QCoreApplication::exit(0);
            });
        });
    });
    // Returns when the innermost timer calls exit(0), or earlier if a quit ends the loop.
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(true);
    QCoreApplication::setApplicationName(applicationName);
    QGuiApplication::setDesktopFileName(desktopFileName);
    EXPECT_TRUE(stillRunning);
    // Either every window left the registry or none of those left is visible.
    EXPECT_TRUE(applicationWindowRegistry().windows().isEmpty() || !hasVisibleApplicationWindow());
}

TEST(WindowOpener, TheSettingsWindowHoldsWhatFillsIt)
{
    QuillfernSettingsWindow window;
    // A pane with a fixed 540 by 300 size, so the window's size can only come from the pane.
    auto* pane = new QWidget;
    pane->setFixedSize(540, 300);
    window.setContent(pane);
    EXPECT_EQ(window.content(), pane);
    window.show();
    EXPECT_EQ(window.size(), QSize(540, 300)) << "the window takes the pane's size";
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Window));
}

} // namespace
} // namespace quillfern
