#pragma once

// The program as a person meets it: the real quillfern on an X server of the test's own, with a
// window manager (openbox) and a tray (trayer), under a temporary home. Every wait is for an X event,
// a change in the record file's folder or the program's exit, with a long last guard only.

#include "records/ScreenshotRecordStore.h"
#include "services/LiveSecurityScopeAccess.h"
#include "platform/JsonPreferenceStore.h"
#include "support/Artifacts.h"
#include "support/LastGuard.h"
#include "support/NextStartReads.h"
#include "support/RecordBuilder.h"
#include "support/WatcherFiles.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QDir>
#include <QFile>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <signal.h>

namespace quillfern::shelltest {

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

    // The `state` of the screenshot named `name` as the next start reads it (screenshots.json with
    // its journal); empty while there is no such record.
    QString recordState(const QString& name) const
    {
        for (const ScreenshotItem& item : testing::nextStartReads(records()).items) {
            if (item.url.fileName() == name)
                return rawValue(item.state);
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
        relaunch();
    }

    // Launches the program on the home as it is and waits until it runs: its tray icon shown, its
    // Inbox the active window, and a second launch answered.
    void relaunch()
    {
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

    // What the screen shows of `window` now, as 32-bit pixels; where the popup lies over it is left
    // fully transparent.
    QImage visiblePart(xcb_window_t window)
    {
        const QImage screen = client->grabScreen();
        const QRect area = client->geometry(window) & screen.rect();
        QImage part = screen.copy(area).convertToFormat(QImage::Format_ARGB32);
        if (const std::optional<xcb_window_t> panel = popup()) {
            const QRect covered = client->geometry(*panel).translated(-area.topLeft()) & part.rect();
            for (int y = covered.top(); y <= covered.bottom(); ++y) {
                for (int x = covered.left(); x <= covered.right(); ++x)
                    part.setPixel(x, y, 0);
            }
        }
        return part;
    }

    // Whether `window` shows a painted screenshot: its wallpaper's colours cover a tenth of what is
    // visible of the window, whose own face is grey.
    bool showsScreenshot(xcb_window_t window)
    {
        const QImage part = visiblePart(window);
        qsizetype visible = 0;
        qsizetype coloured = 0;
        for (int y = 0; y < part.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
            for (int x = 0; x < part.width(); ++x) {
                if (qAlpha(row[x]) != 255)
                    continue;
                ++visible;
                const QColor colour = QColor::fromRgb(row[x]);
                if (colour.hsvSaturation() >= 60 && colour.value() >= 60)
                    ++coloured;
            }
        }
        return visible > 0 && coloured * 10 >= visible;
    }

    // Whether `window` shows a busy bar: a block of the highlight colour at least 100 pixels wide
    // and 8 high (a focus frame is a line of it; the screenshot's colours are paler).
    bool showsBusyBar(xcb_window_t window)
    {
        const QImage part = visiblePart(window);
        const QColor highlight = QColor::fromRgb(0x308cc6);
        int rows = 0;
        for (int y = 0; y < part.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
            int run = 0;
            int longest = 0;
            for (int x = 0; x < part.width(); ++x) {
                const QColor colour = QColor::fromRgb(row[x]);
                const bool isHighlight = qAlpha(row[x]) == 255 && std::abs(colour.hsvHue() - highlight.hsvHue()) <= 15
                                         && colour.hsvSaturation() >= 150 && colour.value() >= 150;
                run = isHighlight ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= 100)
                ++rows;
        }
        return rows >= 8;
    }

    // Ends the program as a service manager or the session would: SIGTERM, then a clean exit.
    void terminate()
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_EQ(exitCode(program), 0) << (program.state() != QProcess::NotRunning ? "the program is still running"
                                            : program.exitStatus() == QProcess::CrashExit
                                                ? "the program was ended by a signal: it crashed, or SIGTERM went unhandled"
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

} // namespace quillfern::shelltest
