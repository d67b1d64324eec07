// The shell as a person meets it (see ShellEndToEndFixture.h). scripts/try-shell runs these tests by
// hand and says where the screen grabs are; scripts/try-popup runs the popup's alone,
// scripts/try-updates the update checks'.

#include "platform/JsonPreferenceStore.h"
#include "platform/LiveSoftwareUpdateComponent.h"
#include "platform/UpdateBundleKeys.h"
#include "popup/PromptActionGate.h"
#include "records/ScreenshotRecordStore.h"
#include "records/SeenArrival.h"
#include "support/Artifacts.h"
#include "support/NextStartReads.h"
#include "support/ScreenshotPainter.h"
#include "support/ShellEndToEndFixture.h"
#include "support/WatcherFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace quillfern {
namespace {

using shelltest::kLastGuardMs;
using shelltest::ShellEndToEnd;
using shelltest::TemporaryHome;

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

    // Super+Ctrl+Shift+B, the review shortcut's default, typed in the editor.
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

// The person works in the Inbox and presses the review shortcut as a screenshot lands, before it
// has a record: while its tool is still writing it (the watcher has noted it and reads it once
// whole), or at once as it is moved in whole, before the watcher has even listed the folder. The
// popup that comes up for it takes the keyboard from the Inbox, and Return decides it; focus goes
// back to the Inbox.
TEST_F(ShellEndToEnd, TheReviewKeyPressedWhileAScreenshotIsOnItsWayGivesItsPopupTheKeyboard)
{
    struct Case {
        const char* name;
        bool whole;
        const char* picture;
    };
    const Case cases[] = {
        {"still being written", false, "shell-review-on-its-way"},
        {"moved in whole, the key pressed at once", true, "shell-review-as-it-lands"},
    };
    startReturningUser();
    const xcb_window_t inboxWindow = *inbox();
    // The program notes a file as seen, in its record file, once its watcher has found it.
    QFileSystemWatcher recordFolder({QFileInfo(home.records()).absolutePath()});
    QObject::connect(&recordFolder, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    int minute = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Screenshot from 2026-12-14 10-%1-00.png").arg(minute++, 2, 10, QLatin1Char('0'));
        const QByteArray bytes = watchertest::imageBytes("png", 640, 400, QStringLiteral("gnome-screenshot"));
        QFile written(home.watched() + QLatin1Char('/') + name);
        if (c.whole) {
            home.copyScreenshotIn(name);
        } else {
            ASSERT_TRUE(written.open(QIODevice::WriteOnly));
            ASSERT_EQ(written.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
            ASSERT_TRUE(written.flush());
            const auto seen = [&] {
                const std::vector<SeenArrival> arrivals = testing::nextStartReads(home.records()).arrivals;
                return std::any_of(arrivals.begin(), arrivals.end(),
                                   [&](const SeenArrival& arrival) { return QFileInfo(arrival.path).fileName() == name; });
            };
            ASSERT_TRUE(client->waitUntil(seen, kLastGuardMs)) << "the watcher did not note the screenshot being written";
            EXPECT_FALSE(popup().has_value()) << "a popup for a screenshot still being written";
            EXPECT_EQ(activeWindow(), inboxWindow);
        }

        client->typeChord({XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_Super_L}, XKB_KEY_b);
        if (!c.whole) {
            ASSERT_EQ(written.write(bytes.mid(bytes.size() / 2)), bytes.size() - bytes.size() / 2);
            written.close();
        }
        std::optional<xcb_window_t> panel;
        ASSERT_TRUE(client->waitUntil([&] { return (panel = popup()).has_value(); }, kLastGuardMs))
            << "no popup for the screenshot once written";
        client->watch(*panel);
        const bool focused
            = client->waitUntil([&] { return activeWindow() == popup() && client->inputFocus() == popup(); }, kLastGuardMs);
        saveScreen(QString::fromLatin1(c.picture));
        ASSERT_TRUE(focused) << "the popup did not take the keyboard: the active window is "
                             << (activeWindow() == inboxWindow ? "the Inbox" : "another");

        client->typeChord({}, XKB_KEY_Return,
                          2 * std::chrono::duration_cast<std::chrono::milliseconds>(PromptActionGate::kQuietTime));
        EXPECT_TRUE(client->waitUntil([&] { return home.recordState(name) == QStringLiteral("temporary"); }, kLastGuardMs))
            << "the record's state is \"" << home.recordState(name).toStdString() << "\", not \"temporary\"";
        ASSERT_TRUE(client->waitUntil([&] { return !popup().has_value() && activeWindow() == inboxWindow; }, kLastGuardMs))
            << "the popup stayed, or focus did not go back to the Inbox";
    }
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

// The records as the next start reads them now: screenshots.json with its journal.
std::vector<ScreenshotItem> savedRecords(const TemporaryHome& home)
{
    return testing::nextStartReads(home.records()).items;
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
    // The screen once it has stayed the same for a moment (a busy indicator keeps it changing): for
    // the pictures only, where a drawing still in progress would be a poor one.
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
    // The drag below is on the image, drawn once it has loaded.
    ASSERT_TRUE(client->waitUntil([&] { return showsScreenshot(*editor); }, kLastGuardMs))
        << "the crop editor never showed the screenshot";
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
    // Once the search has ended, its busy bar goes and the picker follows the canvas; its list shows
    // each window found.
    ASSERT_TRUE(client->waitUntil([&] { return showsScreenshot(*extract) && !showsBusyBar(*extract); }, kLastGuardMs))
        << "the search for windows never ended";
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
    ASSERT_TRUE(client->waitUntil([&] { return showsScreenshot(*editor); }, kLastGuardMs))
        << "the crop editor never showed the original";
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

// A screenshot of a spreadsheet of `size` (full of text, so that reading it takes a while), as the
// desktop's tool saves it, appearing whole in the watched folder.
bool moveSpreadsheetIn(const TemporaryHome& home, const QString& name, QSize size)
{
    const QString staged = home.path() + QLatin1Char('/') + name;
    return watchertest::writeBytes(staged, watchertest::encodedImage(painting::paintedSpreadsheet(size), "png",
                                                                     QStringLiteral("gnome-screenshot")))
           && QFile::rename(staged, home.watched() + QLatin1Char('/') + name);
}

// SIGTERM while the program still reads the text of a screenshot that just arrived (a 4K
// spreadsheet, whose reading takes a while): the reading is dropped, the process ends cleanly and
// the new record reaches screenshots.json.
TEST_F(ShellEndToEnd, SigtermWhileANewScreenshotIsReadEndsCleanly)
{
    startReturningUser();
    const QString name = QStringLiteral("Screenshot from 2026-12-14 12-00-00.png");
    ASSERT_TRUE(moveSpreadsheetIn(home, name, QSize(3840, 2160)));
    ASSERT_TRUE(client->waitUntil([&] { return popup().has_value(); }, kLastGuardMs))
        << "the popup did not map for the new screenshot";
    terminate();
    EXPECT_FALSE(home.recordState(name).isEmpty()) << "the new record was not written at the end";
}

// SIGTERM while the program reads the text of an 8K screenshot that just arrived (the reading's
// page layout cannot be interrupted and takes far longer than a quit may): the program ends within
// 2 s with the new record written. A launch made while it quits is not lost: it waits for the
// ending copy and opens its own Inbox.
TEST_F(ShellEndToEnd, QuitDuringTheReadingOfAnEightKScreenshotIsQuickAndALaunchMeanwhileOpensTheInbox)
{
    startReturningUser();
    const QString name = QStringLiteral("Screenshot from 2026-12-14 13-00-00.png");
    ASSERT_TRUE(moveSpreadsheetIn(home, name, QSize(7680, 4320)));
    ASSERT_TRUE(client->waitUntil([&] { return popup().has_value(); }, kLastGuardMs))
        << "the popup did not map for the new screenshot";

    // The single-instance socket goes as the quit begins; its folder's change wakes the wait.
    QFileSystemWatcher runtime({home.runtime()});
    QObject::connect(&runtime, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    const auto listens = [&] {
        return !QDir(home.runtime()).entryList({QStringLiteral("quillfern-*")}, QDir::System).isEmpty();
    };
    ASSERT_TRUE(listens());
    const qint64 firstCopy = program.processId();
    QElapsedTimer quitting;
    quitting.start();
    ::kill(static_cast<pid_t>(firstCopy), SIGTERM);
    ASSERT_TRUE(client->waitUntil([&] { return !listens() || program.state() == QProcess::NotRunning; }, kLastGuardMs))
        << "the quitting copy kept answering launches";
    QProcess again;
    launch(again);

    EXPECT_EQ(exitCode(program), 0) << "the quit did not end cleanly";
    const qint64 quitMs = quitting.elapsed();
    std::cout << "The quit took " << quitMs << " ms\n";
    EXPECT_LT(quitMs, 2000) << "the quit waited for the text recognition";
    EXPECT_FALSE(home.recordState(name).isEmpty()) << "the new record was not written at the end";

    // The launch made during the quit is the running copy now, with its Inbox open.
    ASSERT_TRUE(client->waitUntil(
        [&] {
            const std::optional<xcb_window_t> window = inbox();
            return again.state() == QProcess::Running && window && activeWindow() == window;
        },
        kLastGuardMs))
        << "the launch during the quit opened no Inbox (it "
        << (again.state() == QProcess::Running ? "runs" : "ended") << ")";
    EXPECT_FALSE(home.recordState(name).isEmpty());
    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    EXPECT_EQ(exitCode(again), 0);
}

// SIGTERM while a burst of screenshots is still being looked at and recorded: after the next start
// every screenshot of the burst has exactly one record, the ones the first run never reached too.
TEST_F(ShellEndToEnd, SigtermDuringABurstLeavesEveryScreenshotWithOneRecordAfterTheNextStart)
{
    startReturningUser();
    QFileSystemWatcher recordFolder({QFileInfo(home.records()).absolutePath()});
    QObject::connect(&recordFolder, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    constexpr int kBurst = 400;
    const QByteArray png = watchertest::imageBytes("png", 640, 400, QStringLiteral("gnome-screenshot"));
    QSet<QString> burst;
    for (int i = 0; i < kBurst; ++i) {
        const QString name = QStringLiteral("Screenshot from 2026-12-15 10-%1.png").arg(i, 4, 10, QLatin1Char('0'));
        const QString staged = home.path() + QLatin1Char('/') + name;
        ASSERT_TRUE(watchertest::writeBytes(staged, png));
        ASSERT_TRUE(QFile::rename(staged, home.watched() + QLatin1Char('/') + name));
        burst.insert(name);
    }
    ASSERT_TRUE(client->waitUntil([&] { return popup().has_value(); }, kLastGuardMs))
        << "the popup did not map for the burst";
    const auto recordedOfBurst = [&] {
        std::map<QString, int> counts;
        for (const ScreenshotItem& item : savedRecords(home))
            if (burst.contains(item.url.fileName()))
                ++counts[item.url.fileName()];
        return counts;
    };
    // The quit comes once the program has seen every file of the burst: recorded, or written down
    // as seen arriving for the next start to take up. A file it has not looked at yet when it quits
    // is one the next start finds already in the folder, and leaves as it is.
    const auto seenOfBurst = [&] {
        const ScreenshotRecordStore::LoadResult saved = testing::nextStartReads(home.records());
        QSet<QString> seen;
        for (const ScreenshotItem& item : saved.items)
            seen.insert(item.url.fileName());
        for (const SeenArrival& arrival : saved.arrivals)
            seen.insert(QFileInfo(arrival.path).fileName());
        return qsizetype((seen & burst).size());
    };
    ASSERT_TRUE(client->waitUntil([&] { return seenOfBurst() == kBurst; }, kLastGuardMs))
        << "the program saw " << seenOfBurst() << " of " << kBurst << " screenshots arrive";
    terminate();
    std::cout << "Recorded before the quit ended: " << recordedOfBurst().size() << " of " << kBurst << "\n";

    // Running, and so handling SIGTERM, once it answers a second launch.
    relaunch();
    EXPECT_TRUE(client->waitUntil([&] { return recordedOfBurst().size() == std::size_t(kBurst); }, kLastGuardMs))
        << "only " << recordedOfBurst().size() << " of " << kBurst << " screenshots have a record";
    terminate();
    for (const auto& [name, count] : recordedOfBurst())
        EXPECT_EQ(count, 1) << name.toStdString();
}

// Screenshots that land moments before a logout's SIGTERM, before the watcher has looked at them:
// the quit lists the folder once and writes them down as seen arriving, and the next start
// records every one of them.
TEST_F(ShellEndToEnd, ScreenshotsLandingJustBeforeSigtermAreRecordedAfterTheRestart)
{
    startReturningUser();
    constexpr int kLanded = 5;
    QSet<QString> landed;
    for (int i = 0; i < kLanded; ++i) {
        const QString name = QStringLiteral("Screenshot from 2026-12-17 11-00-%1.png").arg(i, 2, 10, QLatin1Char('0'));
        home.copyScreenshotIn(name);
        landed.insert(name);
    }
    // The last one landed a moment ago.
    terminate();
    const auto recordedOfLanded = [&] {
        QSet<QString> recorded;
        for (const ScreenshotItem& item : savedRecords(home))
            if (landed.contains(item.url.fileName()))
                recorded.insert(item.url.fileName());
        return recorded.size();
    };

    relaunch();
    QFileSystemWatcher recordFolder({QFileInfo(home.records()).absolutePath()});
    QObject::connect(&recordFolder, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    EXPECT_TRUE(client->waitUntil([&] { return recordedOfLanded() == kLanded; }, kLastGuardMs))
        << "only " << recordedOfLanded() << " of " << kLanded << " screenshots have a record";
    terminate();
}

} // namespace
} // namespace quillfern
