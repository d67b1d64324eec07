// The real program: the person selects every screenshot in the Inbox, moves them to the Trash and
// logs out while the files are still on their way. The quit records what went; the next start
// carries out the rest, and nothing comes back Pending. Every wait is for an event: an X event, a
// change in the record file's folder or in the Trash, the program's exit.

#include "platform/JsonPreferenceStore.h"
#include "records/FileIdentity.h"
#include "records/ScreenshotRecordStore.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/NextStartReads.h"
#include "support/RecordBuilder.h"
#include "support/ShellEndToEndFixture.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QImage>

#include <gtest/gtest.h>

#include <iostream>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace quillfern {
namespace {

using shelltest::kLastGuardMs;
using shelltest::ShellEndToEnd;
using testing::RecordBuilder;

class ShellTrashQuit : public ShellEndToEnd {
protected:
    // A returning user whose watched folder holds `count` screenshots, each with its pending record.
    void seedScreenshots(int count)
    {
        auto preferences = std::make_shared<JsonPreferenceStore>(home.preferences());
        preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
        QDir().mkpath(home.watched());
        LiveWatchFolderStore(preferences, std::make_shared<LiveSecurityScopeAccess>()).saveFolder(QUrl::fromLocalFile(home.watched()));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        std::vector<ScreenshotItem> items;
        for (int number = 0; number < count; ++number) {
            const QString path = home.watched() + QStringLiteral("/Shot %1.png").arg(number, 4, 10, QLatin1Char('0'));
            ASSERT_TRUE(picture.save(path));
            const QUrl url = QUrl::fromLocalFile(path);
            items.push_back(RecordBuilder()
                                .id(RecordBuilder::uuid(unsigned(number) + 1))
                                .url(url)
                                .fileIdentity(*FileIdentity::fromUrl(url))
                                .createdAt(Date::fromUnixSeconds(1'700'000'000 + number)));
        }
        QDir().mkpath(QFileInfo(home.records()).absolutePath());
        QFile file(home.records());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ScreenshotRecordStore::Envelope{1, items}.encoded());
    }
    QString trashFiles() const { return home.data() + QStringLiteral("/Trash/files"); }
    int trashed() const { return int(QDir(trashFiles()).entryList(QDir::Files | QDir::Hidden).size()); }
    // What the next start reads: the record file and its journal.
    ScreenshotRecordStore::LoadResult recorded() const { return testing::nextStartReads(home.records()); }
    static int onTheirWay(const ScreenshotRecordStore::LoadResult& records)
    {
        return int(std::count_if(records.items.begin(), records.items.end(),
                                 [](const ScreenshotItem& item) { return item.pendingDisposal.has_value(); }));
    }
};

TEST_F(ShellTrashQuit, AMoveToTrashOfThousandsConfirmedJustBeforeALogoutIsFinishedByTheNextStart)
{
    constexpr int count = 2000;
    seedScreenshots(count);
    relaunch();
    QFileSystemWatcher changes({QFileInfo(home.records()).absolutePath()});
    QObject::connect(&changes, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);

    // The person clicks the first row, selects every screenshot, asks for the Trash and confirms.
    client->click(client->geometry(*inbox()).topLeft() + QPoint(150, 133));
    // The keys go where the server's keyboard is: on a busy machine the window manager may focus
    // the Inbox only after the click, and a Select All typed before would go elsewhere, leaving
    // one screenshot chosen.
    ASSERT_TRUE(client->waitUntil([&] { return client->inputFocus() == inbox(); }, kLastGuardMs))
        << "the Inbox never had the keyboard";
    client->typeChord({XKB_KEY_Control_L}, XKB_KEY_a);
    client->typeChord({}, XKB_KEY_Delete);
    std::optional<xcb_window_t> question;
    // Active, and holding the server's keyboard: keys typed before the window manager focused it
    // would go elsewhere.
    const bool asked = client->waitUntil(
        [&] { return (question = activeWindow()) && question != inbox() && client->inputFocus() == question; }, 20000);
    if (!asked)
        saveScreen(QStringLiteral("trash-of-thousands-no-question"));
    ASSERT_TRUE(asked) << "Delete asked no question";
    saveScreen(QStringLiteral("trash-of-thousands-question"));
    // The question's default is Cancel: the person moves to Move to Trash and presses it.
    client->typeChord({XKB_KEY_Shift_L}, XKB_KEY_Tab);
    client->typeChord({}, XKB_KEY_space);

    // Written down as confirmed: the quit comes at once. On a busy machine the worker may have
    // moved every file before the test looks; the quit then has nothing left to carry over.
    ASSERT_TRUE(client->waitUntil([&] { return onTheirWay(recorded()) > 0 || trashed() > 0; }, kLastGuardMs))
        << "the confirmed Trash is not written down in the record file";
    saveScreen(QStringLiteral("trash-of-thousands-on-its-way"));
    terminate();

    const ScreenshotRecordStore::LoadResult afterQuit = recorded();
    const int wentBeforeQuit = trashed();
    std::cout << "[ measured ] at the quit " << wentBeforeQuit << " of " << count << " were in the Trash, "
              << onTheirWay(afterQuit) << " written down as on their way\n";
    // Every record the quit left is written down as on its way, and every file still in the folder
    // has one (a file the worker moved after the quit's write may have one too).
    EXPECT_EQ(int(afterQuit.items.size()), onTheirWay(afterQuit));
    EXPECT_GE(int(afterQuit.items.size()), int(QDir(home.watched()).entryList(QDir::Files).size()));
    EXPECT_GE(int(afterQuit.items.size()) + wentBeforeQuit, count);

    QFileSystemWatcher trash;
    QDir().mkpath(trashFiles());
    trash.addPath(trashFiles());
    QObject::connect(&trash, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    relaunch();
    EXPECT_TRUE(client->waitUntil([&] { return trashed() == count && recorded().items.empty(); }, kLastGuardMs))
        << trashed() << " of " << count << " in the Trash, " << recorded().items.size() << " records left";
    saveScreen(QStringLiteral("trash-of-thousands-finished-at-the-next-start"));
    EXPECT_TRUE(QDir(home.watched()).entryList(QDir::Files).isEmpty());
    terminate();
}

} // namespace
} // namespace quillfern
