// The real program when its display goes away under it, as at the end of a session whose display
// server ends before its programs: the program quits as a logout makes it quit, and ends with the
// status of a quit that kept everything; the screenshots that landed a moment before and a decision
// made a moment before are in the record file at the next start. Every wait is for an event (an X
// event, a change in the record file's folder, the program's exit).

#include "records/ScreenshotRecordStore.h"
#include "popup/PromptActionGate.h"
#include "support/ShellEndToEndFixture.h"

#include <QFileSystemWatcher>
#include <QSet>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace quillfern {
namespace {

using shelltest::kLastGuardMs;
using shelltest::ShellEndToEnd;

class ShellDisplayLoss : public ShellEndToEnd {
protected:
    // The X server ends, with its window manager and tray; the test's own connection goes first.
    void endTheDisplay()
    {
        client.reset();
        server->stop();
    }

    // The program has ended on its own as a quit ends it: not killed by a signal (an abort), and
    // with status 0.
    void expectItQuit()
    {
        const int status = exitCode(program);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the program crashed";
        EXPECT_EQ(status, 0) << "the program's status";
    }

    // A display of a new session (with its window manager and tray) and the program started on
    // it, its record file's folder watched for its writes.
    void startAgain()
    {
        // The tray ended with its display.
        if (tray.state() != QProcess::NotRunning && !tray.waitForFinished(kLastGuardMs))
            tray.kill();
        ShellEndToEnd::SetUp();
        relaunch();
        recordFolder = std::make_unique<QFileSystemWatcher>(QStringList{QFileInfo(home.records()).absolutePath()});
        QObject::connect(recordFolder.get(), &QFileSystemWatcher::directoryChanged, client.get(),
                         &X11TestClient::eventsArrived);
    }

    std::unique_ptr<QFileSystemWatcher> recordFolder;
};

TEST_F(ShellDisplayLoss, ScreenshotsLandingJustBeforeTheDisplayEndsAreRecordedAtTheNextStart)
{
    startReturningUser();
    constexpr int kLanded = 5;
    QSet<QString> landed;
    for (int i = 0; i < kLanded; ++i) {
        const QString name = QStringLiteral("Screenshot from 2026-12-18 09-00-%1.png").arg(i, 2, 10, QLatin1Char('0'));
        home.copyScreenshotIn(name);
        landed.insert(name);
    }
    // The last one landed a moment ago.
    endTheDisplay();
    expectItQuit();

    startAgain();
    const auto recorded = [&] {
        int count = 0;
        for (const QString& name : landed)
            count += home.recordState(name).isEmpty() ? 0 : 1;
        return count;
    };
    EXPECT_TRUE(client->waitUntil([&] { return recorded() == kLanded; }, kLastGuardMs))
        << "only " << recorded() << " of " << kLanded << " screenshots have a record";
    terminate();
}

// With a long list the record file takes a while to write whole: the quit writes the decision down
// before the process ends.
TEST_F(ShellDisplayLoss, AKeepMadeJustBeforeTheDisplayEndsIsKeptAtTheNextStart)
{
    home.seedReturningUser();
    // Records of screenshots kept elsewhere, in a folder that is not there now: they stay in the list.
    std::vector<ScreenshotItem> items = ScreenshotRecordStore(home.records()).load().items;
    for (int i = 0; i < 30000; ++i) {
        items.push_back(testing::RecordBuilder()
                            .id(testing::RecordBuilder::uuid(1000 + i))
                            .path(home.path() + QStringLiteral("/Archive/Kept %1.png").arg(i))
                            .state(ScreenshotItem::State::permanent)
                            .createdAt(Date::fromUnixSeconds(1000000 + i)));
    }
    {
        QFile file(home.records());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ScreenshotRecordStore::Envelope{1, items}.encoded());
    }
    relaunch();

    const QString name = QStringLiteral("Screenshot from 2026-12-18 09-30-00.png");
    home.copyScreenshotIn(name);
    std::optional<xcb_window_t> panel;
    ASSERT_TRUE(client->waitUntil([&] { return (panel = popup()).has_value(); }, kLastGuardMs))
        << "the popup did not map for the new screenshot";
    // The review shortcut gives the popup the keyboard; Tab goes from Temporary to Keep, and the
    // space bar presses it once the card takes presses.
    client->watch(*panel);
    client->typeChord({XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_Super_L}, XKB_KEY_b);
    ASSERT_TRUE(client->waitUntil([&] { return client->inputFocus() == panel; }, kLastGuardMs))
        << "the review shortcut did not give the popup the keyboard";
    client->typeChord({}, XKB_KEY_Tab, 2 * std::chrono::duration_cast<std::chrono::milliseconds>(PromptActionGate::kQuietTime));
    client->typeChord({}, XKB_KEY_space);
    ASSERT_TRUE(client->waitUntil([&] { return !popup().has_value(); }, kLastGuardMs)) << "the popup stayed";
    // Decided a moment ago.
    endTheDisplay();
    expectItQuit();

    startAgain();
    EXPECT_TRUE(client->waitUntil([&] { return !home.recordState(name).isEmpty(); }, kLastGuardMs))
        << "the screenshot has no record";
    EXPECT_EQ(home.recordState(name), QStringLiteral("permanent"));
    terminate();
}

} // namespace
} // namespace quillfern
