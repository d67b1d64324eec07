// The shortcut recorder in the Settings window on a real X server: Xvfb of the test's own with
// openbox, this test program running the window under xcb, and the keys typed through XTest
// (xdotool), as a person's keyboard would send them.

#include "app/KeyboardSettingsPane.h"
#include "app/ShortcutRecorder.h"
#include "app/ShortcutRecorderButtons.h"
#include "services/LiveHotKeys.h"
#include "support/ChildTestRun.h"
#include "support/LastGuard.h"
#include "support/SettingsHarness.h"
#include "support/XvfbServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace quillfern {
namespace {

using namespace quillfern::testing;

const char* const kRole = "QF_SETTINGS_X11_ROLE";

QString artifactPath()
{
    return QStringLiteral(QUILLFERN_ARTIFACTS_DIR "/settings/settings-recording.png");
}

// Runs the program and the model's loop until `condition` holds, for at most `timeoutMs` of the
// X server's time.
bool waitUntil(SettingsHarness& h, const std::function<bool()>& condition, int timeoutMs = kLastGuardMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QEventLoop slice;
        QTimer::singleShot(10, &slice, &QEventLoop::quit);
        slice.exec();
        h.settle();
    }
    return true;
}

// Types keys on the display as another client would, through XTest; "super+shift+ctrl+k" presses
// the modifiers first.
void type(const char* keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
    ASSERT_TRUE(xdotool.waitForFinished(kLastGuardMs)) << keys;
    ASSERT_EQ(xdotool.exitCode(), 0) << keys;
}

// The window's part, run by the test below in a program of its own under xcb.
TEST(SettingsX11Helper, RecordsOnARealDisplay)
{
    if (qgetenv(kRole) != "settings")
        GTEST_SKIP() << "helper of the X11 Settings test";
    SettingsHarness h;
    auto hotKeys = std::make_shared<LiveHotKeys>();
    AppModelDependencies dependencies = h.harness.dependencies();
    dependencies.hotKeys = hotKeys;
    h.harness.make(dependencies);
    // The review shortcut in force, as the model registers it.
    int reviews = 0;
    hotKeys->registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { ++reviews; });

    // The menus' Close Window and Quit, as the application shell gives them.
    h.view();
    int closes = 0;
    int quits = 0;
    auto* close = new QAction(h.frame.get());
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, [&] {
        ++closes;
        h.frame->close();
    });
    h.frame->addAction(close);
    auto* quit = new QAction(h.frame.get());
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    h.frame->addAction(quit);

    h.open();
    // The harness makes the window Qt's active one at once; keys go where the X server's focus is,
    // which comes when the window manager gets to it (under load, once a key was already typed, and
    // only its release reached the window).
    ASSERT_TRUE(waitUntil(h, [&] {
        return h.frame->isActiveWindow() && QGuiApplication::focusWindow() == h.frame->windowHandle();
    })) << "the window manager activates Settings";
    h.view().setCurrentTab(SettingsView::Tab::keyboard);
    h.settle();
    ShortcutRecorder& recorder = *h.view().keyboardPane()->recorder();
    QPushButton* toggle = recorder.buttons()->toggleButton();
    toggle->setFocus();
    ASSERT_TRUE(waitUntil(h, [&] { return toggle->hasFocus(); }));

    // Space on the button starts recording, and the release does not end it.
    type("space");
    ASSERT_TRUE(waitUntil(h, [&] { return recorder.isRecording(); }))
        << "active: " << h.frame->isActiveWindow() << ", focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
        << ", rejection: " << recorder.rejection().value_or(QString()).toStdString();
    EXPECT_TRUE(recorder.isRecording());
    h.saveWindow(QStringLiteral("settings-recording"));

    // Ctrl+W and Ctrl+Q are keys for the recorder, not the window's and the application's.
    type("ctrl+w");
    ASSERT_TRUE(waitUntil(h, [&] { return recorder.rejection().has_value(); }));
    EXPECT_TRUE(recorder.rejection()->startsWith(QStringLiteral("Ctrl+W ")));
    type("ctrl+q");
    ASSERT_TRUE(waitUntil(h, [&] { return recorder.rejection()->startsWith(QStringLiteral("Ctrl+Q ")); }));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(h.frame->isVisible());
    EXPECT_TRUE(recorder.isRecording());

    // Tab ends the recording and moves focus on.
    type("Tab");
    ASSERT_TRUE(waitUntil(h, [&] { return !recorder.isRecording(); }));
    EXPECT_TRUE(waitUntil(h, [&] { return !toggle->hasFocus(); }));

    // While it records, the review shortcut in force does not fire: the recorder takes the keys.
    toggle->setFocus();
    ASSERT_TRUE(waitUntil(h, [&] { return toggle->hasFocus(); }));
    type("space");
    ASSERT_TRUE(waitUntil(h, [&] { return recorder.isRecording(); }));
    h.harness.announcer.announcements.clear();
    type("super+shift+ctrl+k");
    ASSERT_TRUE(waitUntil(h, [&] { return !recorder.isRecording(); }));
    EXPECT_EQ(reviews, 0);
    EXPECT_TRUE(h.harness.announcer.texts().contains(QStringLiteral("Shortcut set to Super+Ctrl+Shift+K")));

    // Recording over, the hot keys are back.
    type("super+shift+ctrl+b");
    EXPECT_TRUE(waitUntil(h, [&] { return reviews == 1; }));
}

TEST(SettingsX11, TheRecorderTakesWindowAndApplicationKeysOnARealDisplay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    XvfbServer server{{.screen = "1024x768x24", .windowManager = true}};
    if (!server.isRunning())
        GTEST_SKIP() << "Xvfb could not start: " << server.failure().toStdString();
    ASSERT_TRUE(server.hasWindowManager());
    QFile::remove(artifactPath());

    testing::runChildTest(server, kRole, "settings", QStringLiteral("SettingsX11Helper.RecordsOnARealDisplay"));
    EXPECT_TRUE(QFileInfo::exists(artifactPath()));
}

} // namespace
} // namespace quillfern
