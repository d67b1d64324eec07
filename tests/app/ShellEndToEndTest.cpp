// The program as a person meets it: the real quillfern on an X server of the test's own, with a
// window manager (openbox) and a tray (trayer), under a temporary home. Every wait is for an X event,
// a change in the record file's folder or the program's exit, with a deadline. scripts/try-shell runs
// these tests by hand and says where the screen grabs are; scripts/try-popup runs the popup's alone,
// scripts/try-updates the update checks'.

#include "platform/JsonPreferenceStore.h"
#include "platform/LiveSoftwareUpdateComponent.h"
#include "platform/UpdateBundleKeys.h"
#include "popup/PromptActionGate.h"
#include "records/ScreenshotRecordStore.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/Artifacts.h"
#include "support/LastGuard.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotPainter.h"
#include "support/WatcherFiles.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include <signal.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace quillfern {
namespace {

using testing::kLastGuardMs;
using testing::RecordBuilder;

// A home of the program's own: settings, records and runtime folder.
class TemporaryHome {
public:
    TemporaryHome()
    {
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return folder_.path(); }
    QString config() const { return path() + QStringLiteral("/.config"); }
    QString data() const { return path() + QStringLiteral("/.local/share"); }
    QString runtime() const { return path() + QStringLiteral("/run"); }
    QString records() const { return data() + QStringLiteral("/Quillfern/screenshots.json"); }
    QString preferences() const { return config() + QStringLiteral("/Quillfern/preferences.json"); }
    QString watched() const { return path() + QStringLiteral("/Screenshots"); }

    // The first-run window already seen, a watched folder stored as the program stores it, and one
    // record of a screenshot in it.
    void seedReturningUser()
    {
        auto preferences = std::make_shared<JsonPreferenceStore>(this->preferences());
        preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
        QDir().mkpath(watched());
        LiveWatchFolderStore(preferences, std::make_shared<LiveSecurityScopeAccess>())
            .saveFolder(QUrl::fromLocalFile(watched()));
        QImage(8, 8, QImage::Format_RGB32).save(watched() + QStringLiteral("/kept.png"));
        QDir().mkpath(QFileInfo(records()).absolutePath());
        QFile file(records());
        file.open(QIODevice::WriteOnly);
        file.write(ScreenshotRecordStore::Envelope{
            1, {RecordBuilder().id(RecordBuilder::uuid(7)).path(watched() + QStringLiteral("/kept.png"))
                    .state(ScreenshotItem::State::permanent)}}
                       .encoded());
    }

    // A screenshot as the desktop's screenshot tool saves it, appearing in the watched folder whole
    // (written beside it, then moved in).
    void copyScreenshotIn(const QString& name) const
    {
        const QString staged = path() + QLatin1Char('/') + name;
        ASSERT_TRUE(watchertest::writeBytes(
            staged, watchertest::imageBytes("png", 640, 400, QStringLiteral("gnome-screenshot"))));
        ASSERT_TRUE(QFile::rename(staged, watched() + QLatin1Char('/') + name));
    }

    // The `state` that screenshots.json holds for the screenshot named `name`, as written there;
    // empty while there is no such record (or no whole file).
    QString recordState(const QString& name) const
    {
        QFile file(records());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QJsonArray items = document.isArray() ? document.array()
                                                    : document.object().value(QStringLiteral("items")).toArray();
        for (const QJsonValue& item : items) {
            const QJsonObject record = item.toObject();
            if (QUrl(record.value(QStringLiteral("url")).toString()).fileName() == name)
                return record.value(QStringLiteral("state")).toString();
        }
        return {};
    }

    QProcessEnvironment environment(const QByteArray& display) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY", "XDG_SESSION_ID"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        // No session bus: the tray icon goes through the X tray, as on a desktop without one.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        return environment;
    }

private:
    QTemporaryDir folder_;
};

class ShellEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "openbox", "trayer", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        XvfbServer::Options options;
        options.screen = "1024x768x24";
        options.windowManager = true;
        server = std::make_unique<XvfbServer>(options);
        ASSERT_TRUE(server->isRunning()) << server->failure().toStdString();
        client = std::make_unique<X11TestClient>(server->display());
        ASSERT_TRUE(client->isConnected());
        client->watchStructure(client->root());

        tray.setProcessEnvironment(home.environment(server->display()));
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                              QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--tint"),
                                              QStringLiteral("0x404040"), QStringLiteral("--transparent"), QStringLiteral("true"),
                                              QStringLiteral("--alpha"), QStringLiteral("0")});
        ASSERT_TRUE(tray.waitForStarted());
        ASSERT_TRUE(client->waitUntil([this] { return client->selectionOwner("_NET_SYSTEM_TRAY_S0").has_value(); }, kLastGuardMs))
            << "the tray did not start";
    }

    void TearDown() override
    {
        for (QProcess* process : {&program, &tray}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kLastGuardMs);
            }
        }
    }

    void launch(QProcess& process, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(home.environment(server->display()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(programFile, arguments);
        ASSERT_TRUE(process.waitForStarted(kLastGuardMs));
    }

    // Waits for the process to end on its own; its exit code, or -1 past the deadline.
    static int exitCode(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning) {
            QSignalSpy finished(&process, &QProcess::finished);
            if (!finished.wait(kLastGuardMs))
                return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The viewable windows of the program that `matches`, now.
    std::vector<xcb_window_t> programWindows(const std::function<bool(xcb_window_t)>& matches)
    {
        std::vector<xcb_window_t> windows;
        for (xcb_window_t window : client->descendants(client->root())) {
            if (client->text(window, "WM_CLASS").contains("quillfern") && client->isViewable(window) && matches(window))
                windows.push_back(window);
        }
        return windows;
    }

    // A viewable window of the program that `matches`, if there is one now.
    std::optional<xcb_window_t> programWindow(const std::function<bool(xcb_window_t)>& matches)
    {
        const std::vector<xcb_window_t> windows = programWindows(matches);
        return windows.empty() ? std::nullopt : std::optional<xcb_window_t>(windows.front());
    }

    // The program's icon, embedded in the tray's panel. (Qt marks every window of the program as
    // embeddable, so only where it lies tells the icon apart.)
    std::optional<xcb_window_t> trayIcon()
    {
        for (xcb_window_t panel : client->descendants(client->root())) {
            if (!client->text(panel, "WM_CLASS").contains("trayer"))
                continue;
            for (xcb_window_t window : client->descendants(panel)) {
                if (client->text(window, "WM_CLASS").contains("quillfern") && client->isViewable(window))
                    return window;
            }
        }
        return std::nullopt;
    }

    std::optional<xcb_window_t> titled(const QByteArray& title)
    {
        return programWindow([this, title](xcb_window_t window) { return client->text(window, "_NET_WM_NAME") == title; });
    }

    // The program's menus open past the window manager, as its tooltips and its tray icon (inside
    // the tray) do.
    std::optional<xcb_window_t> popupMenu(xcb_window_t trayIcon)
    {
        return programWindow([this, trayIcon](xcb_window_t window) {
            const std::vector<xcb_atom_t> types = client->atoms(window, "_NET_WM_WINDOW_TYPE");
            const bool tooltip = std::find(types.begin(), types.end(), client->atom("_NET_WM_WINDOW_TYPE_TOOLTIP")) != types.end();
            return window != trayIcon && client->isOverrideRedirect(window) && !tooltip;
        });
    }

    // The Inbox: the program's managed window titled as the program (its tray icon bears the title
    // too, but bypasses the window manager).
    std::optional<xcb_window_t> inbox()
    {
        return programWindow([this](xcb_window_t window) {
            return client->text(window, "_NET_WM_NAME") == "Quillfern" && !client->isOverrideRedirect(window);
        });
    }

    // The popup panel, once it has mapped.
    std::optional<xcb_window_t> popup() { return titled("Screenshot Decision"); }

    std::optional<xcb_window_t> activeWindow()
    {
        const std::vector<std::uint32_t> active
            = client->property(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        if (active.empty() || active.front() == XCB_WINDOW_NONE)
            return std::nullopt;
        return active.front();
    }

    // Whether `front` stands above `back` in the window manager's stacking order.
    bool isStackedAbove(xcb_window_t front, xcb_window_t back)
    {
        const std::vector<std::uint32_t> stacking
            = client->property(client->root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        const auto frontAt = std::find(stacking.begin(), stacking.end(), front);
        const auto backAt = std::find(stacking.begin(), stacking.end(), back);
        return frontAt != stacking.end() && backAt != stacking.end() && backAt < frontAt;
    }

    // A window of another application that the window manager has made the active one, as the
    // person's text editor.
    xcb_window_t activeEditor(const QRect& geometry)
    {
        const xcb_window_t editor = client->createWindow(geometry, "Editor");
        EXPECT_TRUE(client->waitUntil([&] { return activeWindow() == editor; }, kLastGuardMs))
            << "the window manager did not activate the other window";
        return editor;
    }

    // A returning user starts the program, which opens its Inbox and puts its icon in the tray.
    // Returns once the launch has settled: the Inbox is the active window and the program has
    // handled everything its launch queued (a second launch's request is answered after it), so no
    // activation of the launch lands after the test has put focus elsewhere.
    void startReturningUser()
    {
        home.seedReturningUser();
        launch(program);
        ASSERT_TRUE(client->waitUntil(
            [&] {
                const std::optional<xcb_window_t> window = inbox();
                return trayIcon().has_value() && window && activeWindow() == window;
            },
            kLastGuardMs))
            << "no tray icon, or no Inbox that became the active window";
        QProcess barrier;
        launch(barrier);
        ASSERT_EQ(exitCode(barrier), 0) << "the running copy did not answer a second launch";
    }

    void saveScreen(const QString& name) { testing::saveArtifact(client->grabScreen(), QStringLiteral("app"), name); }

    // Ends the program as a service manager or the session would: SIGTERM, then a clean exit.
    void terminate()
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_EQ(exitCode(program), 0) << (program.state() != QProcess::NotRunning ? "the program is still running"
                                            : program.exitStatus() == QProcess::CrashExit
                                                ? "the program ended by a signal of its own: it crashed"
                                                : "the program reported a failure");
    }

    // Opens the tray menu with a click on the tray icon, as a person does; the menu once it shows.
    std::optional<xcb_window_t> openTrayMenu(xcb_window_t icon)
    {
        const QPoint centre = client->geometry(icon).center();
        QProcess click;
        click.setProcessEnvironment(home.environment(server->display()));
        click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                                QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(click.waitForFinished(kLastGuardMs));
        std::optional<xcb_window_t> menu;
        EXPECT_TRUE(client->waitUntil([&] { return (menu = popupMenu(icon)).has_value(); }, kLastGuardMs))
            << "a click on the tray icon opened no menu";
        return menu;
    }

    // The record file holds the one record the returning user had, and was never set aside.
    void expectRecordsIntact()
    {
        const ScreenshotRecordStore::LoadResult records = ScreenshotRecordStore(home.records()).load();
        ASSERT_EQ(records.items.size(), 1u) << "the record file is intact";
        EXPECT_EQ(records.items.front().id, RecordBuilder::uuid(7));
        EXPECT_FALSE(records.backupURL.has_value());
    }

    TemporaryHome home;
    // The program under test; the update checks' tests start another build of it.
    QString programFile = QStringLiteral(QUILLFERN_PROGRAM);
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<X11TestClient> client;
    QProcess tray;
    QProcess program;
};

// A returning user's run: the tray menu, a second launch that hands over to the running copy and
// brings its Inbox to the front, then SIGTERM, which leaves the record file whole.
TEST_F(ShellEndToEnd, TheTrayMenuOpensALaunchAgainBringsTheInboxAndSigtermEndsCleanly)
{
    startReturningUser();
    const xcb_window_t icon = *trayIcon();
    const std::optional<xcb_window_t> menu = openTrayMenu(icon);
    ASSERT_TRUE(menu.has_value());
    const QRect menuRect = client->geometry(*menu);
    EXPECT_GT(menuRect.height(), 100) << "the menu holds its items";
    saveScreen(QStringLiteral("shell-tray-menu"));
    client->typeChord({}, XKB_KEY_Escape);
    ASSERT_TRUE(client->waitUntil([&] { return !popupMenu(icon).has_value(); }, kLastGuardMs)) << "the menu stays open";

    // The person works in another application, then launches the program again while it runs:
    // the second copy hands over and ends, and the first one's Inbox comes to the front.
    const xcb_window_t editor = activeEditor(QRect(40, 60, 900, 640));
    const xcb_window_t inboxWindow = *inbox();
    QProcess again;
    launch(again);
    EXPECT_EQ(exitCode(again), 0);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(client->waitUntil([&] { return activeWindow() == inboxWindow && isStackedAbove(inboxWindow, editor); },
                                  kLastGuardMs))
        << "the running copy's Inbox did not become the active window";
    saveScreen(QStringLiteral("shell-inbox-relaunch"));

    terminate();
    expectRecordsIntact();
}

// A screenshot saved by the desktop's tool while the person types elsewhere: the popup comes up
// without taking focus; the review shortcut gives it focus and Return keeps the screenshot for a
// while, which reaches screenshots.json; focus goes back to where the person was.
TEST_F(ShellEndToEnd, ACopiedScreenshotBringsThePopupAndTheReviewKeyThenReturnMakesItTemporary)
{
    startReturningUser();
    const xcb_window_t editor = activeEditor(QRect(40, 60, 700, 500));

    const QString name = QStringLiteral("Screenshot from 2026-12-14 10-00-00.png");
    home.copyScreenshotIn(name);
    std::optional<xcb_window_t> panel;
    ASSERT_TRUE(client->waitUntil([&] { return (panel = popup()).has_value(); }, kLastGuardMs))
        << "the popup did not map for the new screenshot";
    EXPECT_EQ(activeWindow(), editor) << "the popup took focus on showing";
    EXPECT_EQ(client->inputFocus(), editor) << "the popup took the keyboard on showing";
    saveScreen(QStringLiteral("shell-popup-shown"));

    // Super+Shift+Ctrl+B, the review shortcut's default, typed in the editor.
    client->watch(*panel);
    client->typeChord({XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_Super_L}, XKB_KEY_b);
    ASSERT_TRUE(client->waitUntil([&] { return activeWindow() == panel && client->inputFocus() == panel; },
                                  kLastGuardMs))
        << "the review shortcut did not give the popup focus";
    saveScreen(QStringLiteral("shell-popup-focused"));

    QFileSystemWatcher recordFolder({QFileInfo(home.records()).absolutePath()});
    QObject::connect(&recordFolder, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    // The person reads the card before deciding. (The card swallows a press that comes right after
    // it appeared, as one meant for the screenshot before.)
    client->typeChord({}, XKB_KEY_Return,
                      2 * std::chrono::duration_cast<std::chrono::milliseconds>(PromptActionGate::kQuietTime));
    EXPECT_TRUE(client->waitUntil([&] { return home.recordState(name) == QStringLiteral("temporary"); }, kLastGuardMs))
        << "the record's state is \"" << home.recordState(name).toStdString() << "\", not \"temporary\"";
    EXPECT_TRUE(client->waitUntil([&] { return !popup().has_value() && activeWindow() == editor; }, kLastGuardMs))
        << "the popup stayed, or focus did not go back to the editor";
    const std::optional<xcb_window_t> active = activeWindow();
    std::cout << "The record's state: " << home.recordState(name).toStdString() << "\nThe active window: "
              << (active ? client->text(*active, "WM_NAME").toStdString() : std::string("none")) << '\n';
    terminate();
}

// A first run: the Welcome window stands in front of the Inbox, and has the keyboard.
TEST_F(ShellEndToEnd, AFirstRunShowsTheWelcomeWindowInFrontOfTheInbox)
{
    launch(program);
    std::optional<xcb_window_t> welcome;
    std::optional<xcb_window_t> inboxWindow;
    ASSERT_TRUE(client->waitUntil(
        [&] {
            welcome = titled("Welcome to Quillfern");
            inboxWindow = inbox();
            return welcome && inboxWindow && activeWindow() == welcome && isStackedAbove(*welcome, *inboxWindow);
        },
        kLastGuardMs))
        << "no Welcome window in front of the Inbox";
    EXPECT_EQ(client->geometry(*welcome).size(), QSize(520, 504));
    saveScreen(QStringLiteral("shell-welcome"));
    terminate();
}

// Software updates as a new user meets them, offline. The default build carries no update key;
// the other program is a build with a test key whose feed is on a local port nothing listens on
// (scripts/try-updates builds it and hands its path in through QUILLFERN_UNREACHABLE_FEED_PROGRAM).
class UpdatesEndToEnd : public ShellEndToEnd {
protected:
    static QByteArray couldNotCheckTitle() { return QStringLiteral("Couldn’t Check for Updates").toUtf8(); }

    // The program's window titled `title` once the window manager has made it the active one, as it
    // does with a window the person opened from the menu.
    std::optional<xcb_window_t> activeTitled(const QByteArray& title)
    {
        const std::optional<xcb_window_t> window = titled(title);
        return window && activeWindow() == window ? window : std::nullopt;
    }

    // When the last update check finished, as the preference file holds it; none before the first.
    std::optional<double> lastUpdateCheck() const
    {
        return JsonPreferenceStore(home.preferences())
            .doubleValue(QString::fromLatin1(LiveSoftwareUpdateComponent::kLastCheckKey));
    }

    // The program's windows that the window manager manages and shows (its menus, tooltips and
    // tray icon bypass it).
    std::vector<xcb_window_t> managedWindows()
    {
        return programWindows([this](xcb_window_t window) { return !client->isOverrideRedirect(window); });
    }

    // With the tray menu open, chooses the third item from its bottom with the keyboard: Quit
    // Quillfern, Settings…, then Check for Updates…. The keyboard passes over a disabled item, so
    // when Check for Updates… is disabled this chooses About Quillfern above it.
    void chooseThirdItemFromTheBottom()
    {
        for (int item = 0; item < 3; ++item)
            client->typeChord({}, XKB_KEY_Up);
        client->typeChord({}, XKB_KEY_Return);
    }
};

// Without a key the program cannot check: "Check for Updates…" is disabled in the tray menu (the
// keyboard passes over it to About Quillfern), and no check ever runs.
TEST_F(UpdatesEndToEnd, WithoutAKeyCheckForUpdatesIsDisabled)
{
    if (bundle::kUpdatePublicKey[0] != '\0')
        GTEST_SKIP() << "this build was configured with an update key";
    startReturningUser();
    const xcb_window_t icon = *trayIcon();
    ASSERT_TRUE(openTrayMenu(icon).has_value());
    saveScreen(QStringLiteral("updates-tray-default"));

    chooseThirdItemFromTheBottom();
    EXPECT_TRUE(client->waitUntil([&] { return activeTitled("About Quillfern").has_value(); }, kLastGuardMs))
        << "the item above Settings… that the keyboard reached was not About Quillfern";
    EXPECT_FALSE(titled(couldNotCheckTitle()).has_value());
    EXPECT_FALSE(lastUpdateCheck().has_value()) << "a build without a key checked for updates";
    terminate();
    expectRecordsIntact();
}

// A build with a key whose feed cannot be reached: the automatic check at launch fails without a
// word; "Check for Updates…" chosen in the tray menu says "Couldn’t Check for Updates", and once
// that is answered with OK everything is as it was: the same windows, the program running, the
// records whole.
TEST_F(UpdatesEndToEnd, AnUnreachableFeedSaysItCouldNotCheckAndChangesNothingElse)
{
    const QString keyed = qEnvironmentVariable("QUILLFERN_UNREACHABLE_FEED_PROGRAM");
    if (keyed.isEmpty())
        GTEST_SKIP() << "QUILLFERN_UNREACHABLE_FEED_PROGRAM names no program: scripts/try-updates builds one "
                        "with a test update key and an unreachable feed, and runs this test with it";
    programFile = keyed;

    home.seedReturningUser();
    QFileSystemWatcher settingsFolder({QFileInfo(home.preferences()).absolutePath()});
    QObject::connect(&settingsFolder, &QFileSystemWatcher::directoryChanged, client.get(),
                     &X11TestClient::eventsArrived);
    launch(program);
    ASSERT_TRUE(client->waitUntil(
        [&] { return trayIcon().has_value() && inbox().has_value() && lastUpdateCheck().has_value(); }, kLastGuardMs))
        << "no tray icon, no Inbox, or the automatic check at launch never finished";
    EXPECT_FALSE(titled(couldNotCheckTitle()).has_value()) << "an automatic check that fails shows nothing";
    const std::vector<xcb_window_t> windowsBefore = managedWindows();
    const double automaticCheck = *lastUpdateCheck();

    const xcb_window_t icon = *trayIcon();
    ASSERT_TRUE(openTrayMenu(icon).has_value());
    chooseThirdItemFromTheBottom();
    std::optional<xcb_window_t> alert;
    ASSERT_TRUE(client->waitUntil([&] { return (alert = activeTitled(couldNotCheckTitle())).has_value(); }, kLastGuardMs))
        << "Check for Updates… brought no \"Couldn’t Check for Updates\" alert";
    EXPECT_FALSE(popupMenu(icon).has_value()) << "the menu stayed open";
    saveScreen(QStringLiteral("updates-could-not-check"));

    // OK is the alert's default button.
    client->watch(*alert);
    client->typeChord({}, XKB_KEY_Return);
    ASSERT_TRUE(client->waitUntil([&] { return !titled(couldNotCheckTitle()).has_value(); }, kLastGuardMs))
        << "OK did not close the alert";
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(managedWindows(), windowsBefore) << "a window opened or closed";
    EXPECT_GT(lastUpdateCheck().value_or(0), automaticCheck) << "the check by hand was not recorded";
    terminate();
    expectRecordsIntact();
}

// A desktop of two application windows on a wallpaper, as the desktop's screenshot tool saves it.
QByteArray twoWindowDesktopPng()
{
    painting::ScreenshotPainter painter(1280, 800, 11);
    painter.wallpaper();
    painting::WindowStyle light;
    light.text = false;
    painter.window(QRect(90, 120, 560, 420), light);
    painting::WindowStyle dark = light;
    dark.dark = true;
    painter.window(QRect(760, 210, 430, 470), dark);
    return watchertest::encodedImage(painter.image().convertToFormat(QImage::Format_RGB32), "png",
                                     QStringLiteral("gnome-screenshot"));
}

// The records screenshots.json holds now; empty while it is missing or half written.
std::vector<ScreenshotItem> savedRecords(const TemporaryHome& home)
{
    QFile file(home.records());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        return ScreenshotRecordStore::decode(file.readAll()).items;
    } catch (const ScreenshotRecordStore::DecodeError&) {
        return {};
    }
}

// Runs xdotool on the test's display, as the person's mouse.
bool xdotool(const TemporaryHome& home, const QByteArray& display, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(home.environment(display));
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(kLastGuardMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Presses the left button at `from`, moves in steps to `to` and lets go there.
QStringList dragArguments(QPoint from, QPoint to)
{
    QStringList arguments{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                          QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
    constexpr int steps = 6;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        arguments << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(at.x())
                  << QString::number(at.y());
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return arguments;
}

// The crop editor tried as a person new to it would: a screenshot of two windows arrives; in the
// Inbox, Crop… (Ctrl+K), a drag and Return save "<name> Crop.png" as the first record; Extract
// Window… offers the windows it found; Replace Original… puts the original in the Trash and the
// crop under its name.
TEST_F(ShellEndToEnd, TheCropEditorSavesADraggedCropFindsWindowsAndReplacesTheOriginal)
{
    startReturningUser();
    const QString name = QStringLiteral("Screenshot from 2026-12-14 11-00-00.png");
    const QString staged = home.path() + QLatin1Char('/') + name;
    ASSERT_TRUE(watchertest::writeBytes(staged, twoWindowDesktopPng()));
    ASSERT_TRUE(QFile::rename(staged, home.watched() + QLatin1Char('/') + name));
    ASSERT_TRUE(client->waitUntil([&] { return popup().has_value(); }, kLastGuardMs))
        << "the popup did not map for the new screenshot";

    QFileSystemWatcher folders({QFileInfo(home.records()).absolutePath(), home.watched()});
    QObject::connect(&folders, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    // A dialog that the window manager frames does not always reach this client as an event of its
    // own, so the conditions are also looked at again ten times a second.
    QTimer recheck;
    QObject::connect(&recheck, &QTimer::timeout, client.get(), &X11TestClient::eventsArrived);
    recheck.start(100);
    ASSERT_TRUE(client->waitUntil([&] {
        const std::vector<ScreenshotItem> records = savedRecords(home);
        return !records.empty() && records.front().url.fileName() == name;
    }, kLastGuardMs)) << "the screenshot did not reach screenshots.json";
    const QUuid originalID = savedRecords(home).front().id;

    // The Inbox at its first size: rows 36 pixels apart from the list's top, the newest first; the
    // toolbar's buttons at its trailing end.
    ASSERT_TRUE(client->waitUntil([&] { return activeWindow() == inbox(); }, kLastGuardMs)) << "the Inbox is not active";
    const auto click = [&](QPoint at) {
        return xdotool(home, server->display(), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    // The screen once it has stayed the same for a moment (a busy indicator keeps it changing).
    const auto settledScreen = [&] {
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer unchanged;
        unchanged.start();
        QImage last = client->grabScreen();
        while (unchanged.elapsed() < 400 && waited.elapsed() < kLastGuardMs) {
            QCoreApplication::processEvents();
            QImage now = client->grabScreen();
            if (now != last)
                unchanged.restart();
            last = std::move(now);
        }
        return last;
    };
    const auto saveSettledScreen = [&](const QString& artefact) {
        testing::saveArtifact(settledScreen(), QStringLiteral("app"), artefact);
    };
    // The person clicks the new screenshot's row, then types Ctrl+K.
    ASSERT_TRUE(click(client->geometry(*inbox()).topLeft() + QPoint(150, 133)));
    client->typeChord({XKB_KEY_Control_L}, XKB_KEY_k);
    std::optional<xcb_window_t> editor;
    ASSERT_TRUE(client->waitUntil([&] { return (editor = titled("Crop Screenshot")).has_value(); }, kLastGuardMs))
        << "Ctrl+K opened no crop editor";
    // The image is drawn once it has loaded.
    saveSettledScreen(QStringLiteral("crop-e2e-opened"));
    const QRect editorRect = client->geometry(*editor);
    ASSERT_TRUE(xdotool(home, server->display(),
                        dragArguments(editorRect.topLeft() + QPoint(150, 200), editorRect.topLeft() + QPoint(420, 420))));
    saveSettledScreen(QStringLiteral("crop-e2e-dragged"));
    client->typeChord({}, XKB_KEY_Return);
    const QString cropName = QFileInfo(name).completeBaseName() + QStringLiteral(" Crop.png");
    ASSERT_TRUE(client->waitUntil([&] {
        const std::vector<ScreenshotItem> records = savedRecords(home);
        return QFile::exists(home.watched() + QLatin1Char('/') + cropName) && !records.empty()
               && records.front().url.fileName() == cropName;
    }, kLastGuardMs)) << "no \"" << cropName.toStdString() << "\" first in screenshots.json";
    EXPECT_EQ(savedRecords(home).front().sourceItemID, originalID);
    EXPECT_TRUE(client->waitUntil([&] { return !titled("Crop Screenshot").has_value(); }, kLastGuardMs))
        << "the editor stayed open after saving";
    const QSize cropSize = QImageReader(home.watched() + QLatin1Char('/') + cropName).size();
    std::cout << "The crop: " << cropSize.width() << "x" << cropSize.height() << '\n';
    EXPECT_TRUE(cropSize.width() > 100 && cropSize.width() < 1280 && cropSize.height() > 100 && cropSize.height() < 800);
    saveScreen(QStringLiteral("crop-e2e-saved"));

    // Extract Window… from the Inbox's toolbar on the original, now the second row: the editor
    // looks for windows and offers what it found.
    const QRect inboxRect = client->geometry(*inbox());
    ASSERT_TRUE(click(inboxRect.topLeft() + QPoint(150, 133 + 36)));
    // Extract Window…, the third button from the toolbar's end.
    ASSERT_TRUE(click(inboxRect.topRight() + QPoint(-270, 38)));
    std::optional<xcb_window_t> extract;
    ASSERT_TRUE(client->waitUntil([&] { return (extract = titled("Extract Window")).has_value(); }, kLastGuardMs))
        << "Extract Window… opened no editor";
    // Once the search has ended, the picker follows the canvas; its list shows each window found.
    settledScreen();
    client->typeChord({}, XKB_KEY_Tab);
    client->typeChord({XKB_KEY_Alt_L}, XKB_KEY_Down);
    const xcb_window_t icon = *trayIcon();
    ASSERT_TRUE(client->waitUntil([&] { return popupMenu(icon).has_value(); }, kLastGuardMs))
        << "the picker of the windows found did not open";
    EXPECT_GE(client->geometry(*popupMenu(icon)).height(), 2 * 20) << "fewer than two windows offered";
    saveSettledScreen(QStringLiteral("crop-e2e-candidates"));
    client->typeChord({}, XKB_KEY_Escape);
    ASSERT_TRUE(client->waitUntil([&] { return !popupMenu(icon).has_value(); }, kLastGuardMs)) << "the picker stays open";
    client->typeChord({}, XKB_KEY_Escape);
    ASSERT_TRUE(client->waitUntil([&] { return !titled("Extract Window").has_value(); }, kLastGuardMs))
        << "Escape left the editor open";

    // Replace Original…: Ctrl+K on the original, a drag, then the button two before Save as New
    // Screenshot; the confirmation's other button replaces.
    ASSERT_TRUE(click(inboxRect.topLeft() + QPoint(150, 133 + 36)));
    client->typeChord({XKB_KEY_Control_L}, XKB_KEY_k);
    ASSERT_TRUE(client->waitUntil([&] { return (editor = titled("Crop Screenshot")).has_value(); }, kLastGuardMs))
        << "Ctrl+K opened no crop editor for the original";
    settledScreen();
    const QRect againRect = client->geometry(*editor);
    ASSERT_TRUE(xdotool(home, server->display(),
                        dragArguments(againRect.topLeft() + QPoint(150, 200), againRect.topLeft() + QPoint(420, 420))));
    for (int step = 0; step < 3; ++step)
        client->typeChord({XKB_KEY_Shift_L}, XKB_KEY_Tab);
    client->typeChord({}, XKB_KEY_space);
    ASSERT_TRUE(client->waitUntil([&] { return titled("Replace the Original Screenshot?").has_value(); }, kLastGuardMs))
        << "no replace confirmation";
    saveSettledScreen(QStringLiteral("crop-e2e-replace-confirmation"));
    client->typeChord({}, XKB_KEY_Tab);
    client->typeChord({}, XKB_KEY_space);
    // Made beforehand so that its change wakes the wait.
    QDir().mkpath(home.data() + QStringLiteral("/Trash/files"));
    folders.addPath(home.data() + QStringLiteral("/Trash/files"));
    // The old image goes to the Trash from the hidden name it was swapped to.
    const QDir trash(home.data() + QStringLiteral("/Trash/files"));
    const auto trashedOriginal = [&] {
        for (const QString& entry : trash.entryList(QDir::Files | QDir::Hidden)) {
            if (QImageReader(trash.filePath(entry)).size() == QSize(1280, 800))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(client->waitUntil(trashedOriginal, kLastGuardMs)) << "the original is not in the Trash";
    const QString replaced = home.watched() + QLatin1Char('/') + name;
    EXPECT_TRUE(client->waitUntil([&] { return QImageReader(replaced).size() == cropSize; }, kLastGuardMs))
        << "the record's file is " << QImageReader(replaced).size().width() << "x" << QImageReader(replaced).size().height();
    saveSettledScreen(QStringLiteral("crop-e2e-replaced"));
    terminate();
}

// SIGTERM while the program still reads the text of a screenshot that just arrived (a 4K
// spreadsheet, whose reading takes a while): the reading is dropped, the process ends cleanly and
// the new record reaches screenshots.json.
TEST_F(ShellEndToEnd, SigtermWhileANewScreenshotIsReadEndsCleanly)
{
    startReturningUser();
    const QString name = QStringLiteral("Screenshot from 2026-12-14 12-00-00.png");
    const QString staged = home.path() + QLatin1Char('/') + name;
    ASSERT_TRUE(watchertest::writeBytes(
        staged, watchertest::encodedImage(painting::paintedSpreadsheet(QSize(3840, 2160)), "png",
                                          QStringLiteral("gnome-screenshot"))));
    ASSERT_TRUE(QFile::rename(staged, home.watched() + QLatin1Char('/') + name));
    ASSERT_TRUE(client->waitUntil([&] { return popup().has_value(); }, kLastGuardMs))
        << "the popup did not map for the new screenshot";
    terminate();
    EXPECT_FALSE(home.recordState(name).isEmpty()) << "the new record was not written at the end";
}

} // namespace
} // namespace quillfern
