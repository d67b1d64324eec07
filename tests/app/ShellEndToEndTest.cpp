// The program as a person meets it: the real quillfern on an X server of the test's own, with a
// window manager (openbox) and a tray (trayer), under a temporary home. Every wait is for an X event
// or the program's exit, with a deadline. scripts/try-shell runs these tests by hand and says where
// the screen grabs are.

#include "platform/JsonPreferenceStore.h"
#include "records/ScreenshotRecordStore.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/Artifacts.h"
#include "support/RecordBuilder.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace quillfern {
namespace {

using testing::RecordBuilder;

constexpr int kDeadlineMs = 15000;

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
    QString watched() const { return path() + QStringLiteral("/Screenshots"); }

    // The first-run window already seen, a watched folder stored as the program stores it, and one
    // record of a screenshot in it.
    void seedReturningUser()
    {
        auto preferences = std::make_shared<JsonPreferenceStore>(config() + QStringLiteral("/Quillfern/preferences.json"));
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
        ASSERT_TRUE(client->waitUntil([this] { return client->selectionOwner("_NET_SYSTEM_TRAY_S0").has_value(); }, kDeadlineMs))
            << "the tray did not start";
    }

    void TearDown() override
    {
        for (QProcess* process : {&program, &tray}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kDeadlineMs);
            }
        }
    }

    void launch(QProcess& process, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(home.environment(server->display()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUILLFERN_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits for the process to end on its own; its exit code, or -1 past the deadline.
    static int exitCode(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning) {
            QSignalSpy finished(&process, &QProcess::finished);
            if (!finished.wait(kDeadlineMs))
                return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // A viewable window of the program that `matches`, if there is one now.
    std::optional<xcb_window_t> programWindow(const std::function<bool(xcb_window_t)>& matches)
    {
        for (xcb_window_t window : client->descendants(client->root())) {
            if (client->text(window, "WM_CLASS").contains("quillfern") && client->isViewable(window) && matches(window))
                return window;
        }
        return std::nullopt;
    }

    std::optional<xcb_window_t> trayIcon()
    {
        return programWindow([this](xcb_window_t window) {
            return !client->property(window, "_XEMBED_INFO", client->atom("_XEMBED_INFO")).empty();
        });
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

    // Ends the program as a service manager or the session would: SIGTERM, then a clean exit.
    void terminate()
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_EQ(exitCode(program), 0);
    }

    TemporaryHome home;
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<X11TestClient> client;
    QProcess tray;
    QProcess program;
};

// Steps 1, 4 and 5 of a returning user's run. Steps 2 to 4's popup and Inbox (a screenshot copied
// in brings the popup; the review shortcut and Return make it Temporary; launching again makes the
// first copy's Inbox the active window) join once the popup and the Inbox window are connected.
TEST_F(ShellEndToEnd, TheTrayMenuOpensALaunchAgainHandsOverAndSigtermEndsCleanly)
{
    home.seedReturningUser();
    launch(program);
    std::optional<xcb_window_t> icon;
    ASSERT_TRUE(client->waitUntil([&] { return (icon = trayIcon()).has_value(); }, kDeadlineMs))
        << "the tray icon did not appear";

    const QPoint centre = client->geometry(*icon).center();
    QProcess click;
    click.setProcessEnvironment(home.environment(server->display()));
    click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                            QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(click.waitForFinished(kDeadlineMs));
    std::optional<xcb_window_t> menu;
    ASSERT_TRUE(client->waitUntil([&] { return (menu = popupMenu(*icon)).has_value(); }, kDeadlineMs))
        << "a click on the tray icon opened no menu";
    const QRect menuRect = client->geometry(*menu);
    EXPECT_GT(menuRect.height(), 100) << "the menu holds its items";
    testing::saveArtifact(client->grabScreen(), QStringLiteral("app"), QStringLiteral("shell-tray-menu"));

    // Launching again while it runs: the second copy hands over and ends.
    QProcess again;
    launch(again);
    EXPECT_EQ(exitCode(again), 0);
    EXPECT_EQ(program.state(), QProcess::Running);

    terminate();
    const ScreenshotRecordStore::LoadResult records = ScreenshotRecordStore(home.records()).load();
    ASSERT_EQ(records.items.size(), 1u) << "the record file is intact";
    EXPECT_EQ(records.items.front().id, RecordBuilder::uuid(7));
    EXPECT_FALSE(records.backupURL.has_value());
}

TEST_F(ShellEndToEnd, AFirstRunShowsTheWelcomeWindow)
{
    launch(program);
    std::optional<xcb_window_t> welcome;
    ASSERT_TRUE(client->waitUntil(
        [&] {
            welcome = titled("Welcome to Quillfern");
            // Shown, and given the keyboard by the window manager.
            return welcome && !client->property(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).empty()
                && client->property(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).front() != 0;
        },
        kDeadlineMs))
        << "no Welcome window";
    EXPECT_EQ(client->geometry(*welcome).size(), QSize(520, 504));
    testing::saveArtifact(client->grabScreen(), QStringLiteral("app"), QStringLiteral("shell-welcome"));
    terminate();
}

} // namespace
} // namespace quillfern
