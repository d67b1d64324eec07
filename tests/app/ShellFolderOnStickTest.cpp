// The real program watching a folder on an exFAT stick (through exfat-fuse) while the person files
// screenshots away beside it (see ShellEndToEndFixture.h). scripts/try-filed-away runs the same from
// outside and prints its times.

#include "platform/JsonPreferenceStore.h"
#include "records/FileIdentity.h"
#include "records/ScreenshotRecordStore.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/FuseStickVolume.h"
#include "support/NextStartReads.h"
#include "support/ShellEndToEndFixture.h"
#include "support/WatcherFiles.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

namespace quillfern {
namespace {

using shelltest::kLastGuardMs;
using shelltest::ShellEndToEnd;

class ShellFolderOnStick : public ShellEndToEnd {
protected:
    // The paths of the screenshots recorded as the next start reads them (screenshots.json with its
    // journal), with their states.
    QHash<QString, QString> recordedStates() const
    {
        QHash<QString, QString> states;
        for (const ScreenshotItem& item : testing::nextStartReads(home.records()).items)
            states.insert(item.url.toLocalFile(), rawValue(item.state));
        return states;
    }

    // The folder the stored preference names.
    QString storedFolder() const
    {
        JsonPreferenceStore preferences(home.preferences());
        const auto bookmark = preferences.bytesValue(QStringLiteral("quillfern.staging-folder-bookmark"));
        const auto recorded = bookmark ? LiveSecurityScopeAccess().recorded(*bookmark) : std::nullopt;
        return recorded ? recorded->path : QString();
    }
};

// Twenty Saved screenshots on the stick; with the Inbox open the person moves the sixteen newest
// into a folder `Archive` beside the watched one in a file manager, and comes back to the Inbox. The
// watched folder stays the one chosen (and stored), the filed screenshots' records end while the
// four left keep theirs, the files in Archive stay as they were, and a screenshot saved into the
// folder then brings its popup.
TEST_F(ShellFolderOnStick, ScreenshotsFiledAwayLeaveTheFolderWatchedAndANewOneBringsItsPopup)
{
    const QString mountPoint = home.path() + QStringLiteral("/Stick");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    testing::ExfatFuseStick stick(mountPoint);
    if (!stick.mounted())
        GTEST_SKIP() << stick.refusal().toStdString();
    const QString folder = stick.path(QStringLiteral("Screenshots"));
    const QString archive = stick.path(QStringLiteral("Archive"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(archive));

    auto preferences = std::make_shared<JsonPreferenceStore>(home.preferences());
    preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
    auto scope = std::make_shared<LiveSecurityScopeAccess>();
    LiveWatchFolderStore(preferences, scope).saveFolder(QUrl::fromLocalFile(folder));
    preferences.reset();
    std::vector<ScreenshotItem> records;
    for (unsigned i = 0; i < 20; ++i) {
        const QString path = folder + QStringLiteral("/Screenshot %1.png").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(watchertest::writeBytes(path, watchertest::imageBytes("png", 200 + int(i), 120, QStringLiteral("gnome-screenshot"))));
        const QUrl url = QUrl::fromLocalFile(path);
        records.push_back(testing::RecordBuilder().id(testing::RecordBuilder::uuid(i + 1)).url(url)
                              .state(ScreenshotItem::State::permanent).fileBookmark(scope->makeBookmark(url))
                              .fileIdentity(*FileIdentity::fromUrl(url)).build());
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.records()).absolutePath()));
    writeAll(home.records(), ScreenshotRecordStore::Envelope{1, records}.encoded());
    relaunch();

    QFileSystemWatcher recordFolder({QFileInfo(home.records()).absolutePath()});
    QObject::connect(&recordFolder, &QFileSystemWatcher::directoryChanged, client.get(), &X11TestClient::eventsArrived);
    // The file manager, in the corner the Inbox leaves free, is the active window while it moves them.
    const xcb_window_t inboxWindow = *inbox();
    const QRect inboxArea = client->geometry(inboxWindow);
    activeEditor(QRect(inboxArea.right() - 240, inboxArea.bottom() - 160, 220, 140));
    for (std::size_t i = 0; i < 16; ++i) {
        const QString name = records[i].url.fileName();
        ASSERT_EQ(std::rename(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                              QFile::encodeName(archive + QLatin1Char('/') + name).constData()),
                  0);
    }
    QHash<QString, QByteArray> filed;
    for (const QString& name : QDir(archive).entryList(QDir::Files))
        filed.insert(name, readAll(archive + QLatin1Char('/') + name));
    ASSERT_EQ(filed.size(), 16);
    // From the file manager back to the Inbox, which looks at the disk on every activation.
    client->click(inboxArea.topLeft() + QPoint(40, 40));
    ASSERT_TRUE(client->waitUntil([&] { return activeWindow() == inboxWindow; }, kLastGuardMs))
        << "a click did not bring the Inbox back";
    const auto fourLeft = [&] {
        const QHash<QString, QString> states = recordedStates();
        if (states.size() != 4)
            return false;
        for (std::size_t i = 16; i < 20; ++i) {
            if (states.value(records[i].url.toLocalFile()) != QStringLiteral("permanent"))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(client->waitUntil(fourLeft, kLastGuardMs))
        << "screenshots.json holds " << recordedStates().size() << " records, not the four left in the folder";
    saveScreen(QStringLiteral("shell-stick-filed-away"));
    EXPECT_EQ(storedFolder(), folder) << "the stored folder changed";
    EXPECT_FALSE(popup().has_value());

    const QString name = QStringLiteral("Screenshot after filing.png");
    const QString staged = stick.path(name);
    ASSERT_TRUE(watchertest::writeBytes(staged, watchertest::imageBytes("png", 640, 400, QStringLiteral("gnome-screenshot"))));
    QElapsedTimer landed;
    landed.start();
    ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(folder + QLatin1Char('/') + name).constData()), 0);
    ASSERT_TRUE(client->waitUntil([&] { return popup().has_value(); }, kLastGuardMs))
        << "the new screenshot in the watched folder brought no popup";
    std::cout << "The new screenshot's popup mapped " << landed.elapsed() << " ms after it landed\n";
    EXPECT_TRUE(client->waitUntil([&] { return recordedStates().value(folder + QLatin1Char('/') + name) == QStringLiteral("pending"); },
                                  kLastGuardMs));
    saveScreen(QStringLiteral("shell-stick-new-screenshot-popup"));

    for (auto file = filed.cbegin(); file != filed.cend(); ++file)
        EXPECT_EQ(readAll(archive + QLatin1Char('/') + file.key()), file.value()) << file.key().toStdString();
    EXPECT_EQ(QDir(archive).entryList(QDir::Files).size(), 16);
    EXPECT_EQ(storedFolder(), folder);
    terminate();
}

} // namespace
} // namespace quillfern
