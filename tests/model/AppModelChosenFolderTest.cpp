// The watched folder stays the folder the person chose, on sticks and shares as on ext4, whatever
// happens to the files in it: screenshots filed away into a folder beside it, deleted for good,
// removed while others stay, or renamed in a burst. A record follows only its own screenshot and
// never names a file the person put somewhere else. Each case runs on ext4 (the control), exFAT
// through exfat-fuse and sshfs, through the model as wired (see WatchedVolumeFixture.h).

#include "model/AppModel.h"

#include "support/FileContents.h"
#include "support/WatchedVolumeFixture.h"
#include "watcher/WatchFolderStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::cpPreservingTimes;
using testing::filesBelow;
using testing::renameOnDisk;
using testing::ShareKind;
using testing::toolScreenshotBytes;
using State = ScreenshotItem::State;

class AppModelChosenFolderTest : public testing::WatchedVolumeTest {
protected:
    // Twenty screenshots, the newest first, decided in turn Temporary, Pending and Saved.
    void recordTwenty()
    {
        std::vector<std::pair<QString, State>> made;
        for (int i = 0; i < 20; ++i)
            made.emplace_back(QStringLiteral("shot %1.png").arg(i, 2, 10, QLatin1Char('0')),
                              i % 3 == 0 ? State::temporary : i % 3 == 1 ? State::pending : State::permanent);
        record(made);
    }
    QString nameOf(std::size_t i) const { return decided[i].url.fileName(); }

    // The folder is the one chosen, watched, and still the one the stored preference names.
    void expectTheChosenFolderWatched()
    {
        ASSERT_TRUE(model->watchFolderURL());
        EXPECT_EQ(standardizedPath(*model->watchFolderURL()), folder);
        EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
        ASSERT_TRUE(store->recordedFolder());
        EXPECT_EQ(standardizedPath(*store->recordedFolder()), folder);
        EXPECT_FALSE(model->offeredWatchFolder());
    }

    // A screenshot saved into the watched folder now gets a Pending record and its popup, shown
    // or waiting behind the popups of the screenshots before it.
    void expectANewScreenshotRecorded(const QString& name, int number)
    {
        writeAll(in(name), toolScreenshotBytes(number));
        run(3s);
        const auto record = std::find_if(model->items().begin(), model->items().end(),
                                          [&](const ScreenshotItem& item) { return item.url == shot(name); });
        ASSERT_NE(record, model->items().end()) << name.toStdString() << " got no record";
        EXPECT_EQ(record->state, State::pending);
        const std::vector<QUuid>& queue = model->promptQueue();
        EXPECT_NE(std::find(queue.begin(), queue.end(), record->id), queue.end()) << name.toStdString() << " got no popup";
    }

    // Past the second look that confirms a run that found most of the folder missing.
    void confirmRemovals()
    {
        model->reconcileAll();
        run(2s);
        h.loop.advance(6s);
        run(2s);
    }

    // Every record names a file outside `elsewhere`.
    void expectNoRecordIn(const QString& elsewhere)
    {
        for (const ScreenshotItem& item : model->items())
            EXPECT_FALSE(item.url.toLocalFile().startsWith(elsewhere + QLatin1Char('/')))
                << "a record names the person's file " << item.url.toLocalFile().toStdString();
    }
};

// The person files screenshots away into a folder `Archive` beside the watched one on the same
// volume, while the Inbox is open or while the program is closed: moved there in a file manager, or
// copied there keeping their times and the originals deleted. The folder chosen stays the watched
// one (and the stored one); the filed screenshots' records end as on ext4, no record ever names a
// file in `Archive`, and the files there stay as they are, byte for byte, also once the Temporary
// screenshots' time is up. The screenshots left in the folder keep their records and decisions,
// and a new screenshot saved there gets its record and its popup.
TEST_P(AppModelChosenFolderTest, ScreenshotsFiledAwayBesideTheFolderLeaveItTheWatchedOne)
{
    enum class Filing { move, copyThenDelete };
    struct Case {
        const char* name;
        Filing filing;
        std::size_t filed; // the newest ones
        bool whileClosed;
    };
    const Case cases[] = {
        {"the 16 newest moved into Archive while the Inbox is open", Filing::move, 16, false},
        {"the 16 newest copied into Archive keeping their times, the originals deleted", Filing::copyThenDelete, 16, false},
        {"every screenshot moved into Archive while the program is closed", Filing::move, 20, true},
    };
    const QString archive = stick + QStringLiteral("/Archive");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's screenshots are new ones, as the watcher sees it.
        h.clock.setWallTime(LiveClock().now());
        recordTwenty();
        start();
        ASSERT_EQ(model->items().size(), 20u);
        ASSERT_TRUE(QDir().mkpath(archive));
        if (c.whileClosed)
            kill();
        for (std::size_t i = 0; i < c.filed; ++i) {
            if (c.filing == Filing::move) {
                ASSERT_EQ(renameOnDisk(in(nameOf(i)), archive + QLatin1Char('/') + nameOf(i)), QString());
            } else {
                ASSERT_EQ(cpPreservingTimes(in(nameOf(i)), archive + QLatin1Char('/') + nameOf(i)), QString());
                ASSERT_TRUE(QFile::remove(in(nameOf(i))));
            }
        }
        const QHash<QString, QByteArray> archived = filesBelow(archive);
        ASSERT_EQ(std::size_t(archived.size()), c.filed);
        if (c.whileClosed)
            start();
        else
            run(3s);
        // The Inbox looks at the disk whenever it is shown.
        confirmRemovals();

        expectTheChosenFolderWatched();
        expectNoRecordIn(archive);
        for (std::size_t i = 0; i < decided.size(); ++i) {
            const ScreenshotItem* now = find(decided[i].id);
            if (i < c.filed) {
                EXPECT_FALSE(now) << nameOf(i).toStdString() << " was filed away: its record ends";
                continue;
            }
            ASSERT_TRUE(now) << nameOf(i).toStdString() << " stayed in the folder and lost its record";
            EXPECT_EQ(now->url, decided[i].url);
            EXPECT_EQ(now->state, decided[i].state) << nameOf(i).toStdString();
            EXPECT_FALSE(model->unavailableItemIDs().contains(now->id)) << nameOf(i).toStdString();
        }
        expectANewScreenshotRecorded(QStringLiteral("new.png"), 41);

        passTheExpiry();
        EXPECT_EQ(filesBelow(archive), archived) << "the files in Archive are the person's";
        QStringList dueInTheFolder;
        for (std::size_t i = c.filed; i < decided.size(); ++i)
            if (decided[i].state == State::temporary)
                dueInTheFolder << nameOf(i);
        EXPECT_EQ(trashed(), dueInTheFolder) << "only the Temporary screenshots left in the folder go to the Trash";
        expectNoRecordIn(archive);

        kill();
        ASSERT_TRUE(QDir(archive).removeRecursively());
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(in(name));
        QDir(stick + QStringLiteral("/.Trash-0")).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash")).removeRecursively();
        h.presenter->shown.clear();
    }
}

// The person deletes the newest screenshots for good (rm, Shift+Delete), sixteen of twenty, with
// the program running or closed. The folder is still the watched one and is never called missing;
// the deleted screenshots' records end, the others keep theirs, and a screenshot saved right after
// the deletes, and one saved later, each get a record and a popup.
TEST_P(AppModelChosenFolderTest, TheNewestScreenshotsDeletedForGoodLeaveTheFolderWatched)
{
    for (const bool whileClosed : {false, true}) {
        SCOPED_TRACE(whileClosed ? "while the program is closed" : "while it runs");
        h.clock.setWallTime(LiveClock().now());
        recordTwenty();
        start();
        if (whileClosed)
            kill();
        for (std::size_t i = 0; i < 16; ++i)
            ASSERT_TRUE(QFile::remove(in(nameOf(i))));
        std::vector<WatcherStatus> reported;
        if (whileClosed) {
            start();
        } else {
            QObject::connect(model, &AppModel::watcherStatusChanged, model,
                             [&] { reported.push_back(model->watcherStatus()); });
            run(3s);
        }
        expectANewScreenshotRecorded(QStringLiteral("in the gap.png"), 42);
        confirmRemovals();

        expectTheChosenFolderWatched();
        EXPECT_TRUE(std::find(reported.begin(), reported.end(), WatcherStatus::notFound) == reported.end())
            << "the folder was called missing";
        for (std::size_t i = 0; i < decided.size(); ++i) {
            const ScreenshotItem* now = find(decided[i].id);
            if (i < 16) {
                EXPECT_FALSE(now) << nameOf(i).toStdString() << " was deleted: its record ends";
                continue;
            }
            ASSERT_TRUE(now) << nameOf(i).toStdString();
            EXPECT_EQ(now->state, decided[i].state);
            EXPECT_FALSE(model->unavailableItemIDs().contains(now->id)) << nameOf(i).toStdString();
        }
        expectANewScreenshotRecorded(QStringLiteral("later.png"), 43);
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();

        kill();
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(in(name));
        h.presenter->shown.clear();
    }
}

// The person removes screenshots with rm while the program runs, and the folder keeps other files
// (the person's own images, or older screenshots), then the program starts again: at the start each
// removed screenshot's record ends, Pending, Saved and Temporary alike, as on ext4, and the rest stay.
TEST_P(AppModelChosenFolderTest, ScreenshotsRemovedWhileRunningEndTheirRecordsByTheNextStart)
{
    struct Case {
        const char* name;
        bool othersAreRecorded;
    };
    for (const Case& c : {Case{"the folder keeps the person's own images", false},
                          Case{"the folder keeps older screenshots", true}}) {
        SCOPED_TRACE(c.name);
        h.clock.setWallTime(LiveClock().now());
        std::vector<std::pair<QString, State>> made{{QStringLiteral("pending.png"), State::pending},
                                                    {QStringLiteral("saved.png"), State::permanent},
                                                    {QStringLiteral("temporary.png"), State::temporary}};
        if (c.othersAreRecorded) {
            for (int i = 0; i < 5; ++i)
                made.emplace_back(QStringLiteral("older %1.png").arg(i), State::permanent);
        }
        record(made);
        if (!c.othersAreRecorded) {
            for (int i = 0; i < 5; ++i)
                writeAll(in(QStringLiteral("photo %1.png").arg(i)), watchertest::pngBytes(30 + i));
        }
        const QHash<QString, QByteArray> others = [&] {
            QHash<QString, QByteArray> files = filesBelow(folder);
            for (const QString& removed : {QStringLiteral("pending.png"), QStringLiteral("saved.png"), QStringLiteral("temporary.png")})
                files.remove(removed);
            return files;
        }();
        start();
        for (const QString& removed : {QStringLiteral("pending.png"), QStringLiteral("saved.png"), QStringLiteral("temporary.png")})
            ASSERT_TRUE(QFile::remove(in(removed)));
        run(1s);
        kill();
        start();
        model->reconcileAll();
        run(1s);
        h.loop.advance(6s);
        run(1s);

        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_FALSE(find(decided[i].id)) << decided[i].url.fileName().toStdString() << " was removed: its record ends";
        for (std::size_t i = 3; i < decided.size(); ++i) {
            ASSERT_TRUE(find(decided[i].id));
            EXPECT_FALSE(model->unavailableItemIDs().contains(decided[i].id));
        }
        EXPECT_EQ(filesBelow(folder), others);
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();

        kill();
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(in(name));
    }
}

// A file manager renames eight decided screenshots in a burst while the Inbox looks at the disk:
// a look lands between a rename and the moment its events are read. Every renamed screenshot keeps
// its record and decision (a Temporary one becomes Saved, as a rename by the person makes it), none
// comes back as a new Pending one, and no popup shows.
TEST_P(AppModelChosenFolderTest, ABulkRenameWhileTheInboxLooksKeepsEveryDecision)
{
    std::vector<std::pair<QString, State>> made;
    for (int i = 0; i < 8; ++i)
        made.emplace_back(QStringLiteral("shot %1.png").arg(i), i % 2 ? State::permanent : State::temporary);
    for (int i = 0; i < 24; ++i)
        made.emplace_back(QStringLiteral("older %1.png").arg(i), State::permanent);
    record(made);
    start();
    ASSERT_EQ(model->items().size(), made.size());
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(renameOnDisk(in(QStringLiteral("shot %1.png").arg(i)), in(QStringLiteral("Receipt %1.png").arg(i))), QString());
        // The look runs to its end before the loop reads the folder's events.
        model->reconcileAll();
        h.settle();
    }
    run(3s);
    model->reconcileAll();
    run(2s);

    EXPECT_EQ(model->items().size(), made.size()) << "a renamed screenshot came back as a new one";
    for (int i = 0; i < 8; ++i) {
        const ScreenshotItem* now = find(decided[std::size_t(i)].id);
        ASSERT_TRUE(now) << i;
        EXPECT_EQ(now->url, shot(QStringLiteral("Receipt %1.png").arg(i)));
        EXPECT_EQ(now->state, State::permanent) << i;
        EXPECT_FALSE(model->unavailableItemIDs().contains(now->id)) << i;
    }
    EXPECT_TRUE(h.presenter->shown.empty()) << "a popup showed for a renamed screenshot";
    EXPECT_TRUE(trashed().isEmpty());
}

// The person renames the watched folder on the stick: while the program runs (the screenshot tool
// then makes an empty one at the old path), or while it is closed (nothing at the old path). On a
// stick or share the watcher does not take the folder at the path for the renamed one, and the
// model never takes the renamed one on its own: the folder stays the one chosen and stored, shown
// as not found, with the renamed folder offered; the records stay as they were, unavailable;
// nothing is taken from the folder made again and nothing is trashed, also once a Temporary
// screenshot's time is up. Once the person chooses the offered folder, the records follow it with
// their decisions, and the Temporary screenshot reaches the Trash at its time. ext4 tells the
// renamed folder by its number and follows it as it always did.
TEST_P(AppModelChosenFolderTest, AWatchedFolderRenamedOnTheVolumeIsOfferedNeverTaken)
{
    for (const bool whileClosed : {false, true}) {
        SCOPED_TRACE(whileClosed ? "renamed while the program is closed" : "renamed while it runs, made again");
        h.clock.setWallTime(LiveClock().now());
        const QString renamed = stick + QStringLiteral("/Screenshots 2025");
        record({{QStringLiteral("temporary.png"), State::temporary},
                {QStringLiteral("saved.png"), State::permanent},
                {QStringLiteral("kept.png"), State::permanent},
                {QStringLiteral("2026/receipt.png"), State::permanent}});
        start();
        if (whileClosed)
            kill();
        ASSERT_EQ(renameOnDisk(folder, renamed), QString());
        const QHash<QString, QByteArray> renamedFiles = filesBelow(renamed);
        if (whileClosed) {
            start();
        } else {
            ASSERT_TRUE(QDir().mkpath(folder));
            run(3s);
        }
        model->reconcileAll();
        run(2s);

        ASSERT_TRUE(model->watchFolderURL());
        if (!renumbers()) {
            EXPECT_EQ(standardizedPath(*model->watchFolderURL()), renamed);
            EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
        } else {
            EXPECT_EQ(standardizedPath(*model->watchFolderURL()), folder);
            EXPECT_EQ(standardizedPath(*store->recordedFolder()), folder);
            EXPECT_EQ(model->watcherStatus(), WatcherStatus::notFound);
            ASSERT_TRUE(model->offeredWatchFolder());
            EXPECT_EQ(standardizedPath(*model->offeredWatchFolder()), renamed);
            for (const ScreenshotItem& was : decided) {
                ASSERT_TRUE(find(was.id)) << was.url.fileName().toStdString();
                EXPECT_EQ(find(was.id)->url, was.url);
                EXPECT_EQ(find(was.id)->state, was.state);
                EXPECT_TRUE(model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
            }
            if (!whileClosed) {
                writeAll(in(QStringLiteral("arrived.png")), toolScreenshotBytes(7));
                run(3s);
            }
            passTheExpiry();
            EXPECT_EQ(model->items().size(), decided.size()) << "nothing is taken, nothing ends";
            EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
            EXPECT_EQ(filesBelow(renamed), renamedFiles);
            if (whileClosed) {
                // Waved away, the folder is not offered again while the program runs; the next
                // start offers it anew.
                model->declineWatchFolderOffer();
                model->reconcileAll();
                run(2s);
                EXPECT_FALSE(model->offeredWatchFolder());
                kill();
                start();
                model->reconcileAll();
                run(2s);
                ASSERT_TRUE(model->offeredWatchFolder());
            }

            // The notice's button opens the picker at the offered folder, and the person chooses it.
            h.folderPicker->answer = QUrl::fromLocalFile(renamed);
            model->chooseWatchFolder(model->offeredWatchFolder(), AppModel::ErrorScope::inbox);
            run(3s);
            ASSERT_EQ(h.folderPicker->requests.size(), 1u);
            EXPECT_EQ(standardizedPath(*h.folderPicker->requests.front().directory), renamed);
            h.folderPicker->requests.clear();
            ASSERT_TRUE(model->watchFolderURL());
            EXPECT_EQ(standardizedPath(*model->watchFolderURL()), renamed);
            EXPECT_EQ(standardizedPath(*store->recordedFolder()), renamed);
            EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
            EXPECT_FALSE(model->offeredWatchFolder());
        }
        for (const ScreenshotItem& was : decided) {
            const ScreenshotItem* now = find(was.id);
            ASSERT_TRUE(now) << was.url.fileName().toStdString();
            EXPECT_EQ(now->url.toLocalFile(), renamed + was.url.toLocalFile().mid(folder.size()));
            EXPECT_EQ(now->state, was.state);
            EXPECT_FALSE(model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
        }
        // Its time came while the folder was away: it is tried again, at most two minutes later.
        for (int minute = 0; minute < 3 && find(decided[0].id); ++minute)
            passTheExpiry();
        EXPECT_FALSE(find(decided[0].id)) << "the Temporary screenshot's time is up";
        EXPECT_EQ(trashed(), QStringList{QStringLiteral("temporary.png")});

        kill();
        ASSERT_TRUE(QDir(renamed).removeRecursively());
        QDir(folder).removeRecursively();
        QDir(stick + QStringLiteral("/.Trash-0")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/2026")));
        store->saveFolder(QUrl::fromLocalFile(folder));
    }
}

// The person moves the watched folder elsewhere on the stick while the program is closed, and an
// empty one is made at its path. At the start the folder at the path is the watched one on a stick
// or share, where nothing but the path tells the folders apart: it is watched, what arrives in it is
// recorded, and the records of the screenshots missing from it end. The files where the folder went
// stay as they are, and nothing is trashed. ext4 tells the folders apart: the one at the path shows
// as not found (the Inbox asks for the folder again) and its records stay unavailable, also once
// the person chooses it.
TEST_P(AppModelChosenFolderTest, AFolderMadeAgainAtThePathWhileClosedIsTheWatchedOne)
{
    const QString away = stick + QStringLiteral("/Archive/Screenshots");
    record({{QStringLiteral("temporary.png"), State::temporary},
            {QStringLiteral("saved.png"), State::permanent},
            {QStringLiteral("kept.png"), State::permanent}});
    ASSERT_TRUE(QDir().mkpath(stick + QStringLiteral("/Archive")));
    ASSERT_EQ(renameOnDisk(folder, away), QString());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QHash<QString, QByteArray> moved = filesBelow(away);
    start();
    confirmRemovals();

    if (renumbers()) {
        expectTheChosenFolderWatched();
        for (const ScreenshotItem& was : decided)
            EXPECT_FALSE(find(was.id)) << was.url.fileName().toStdString() << " is not in the watched folder";
        expectANewScreenshotRecorded(QStringLiteral("arrived.png"), 7);
    } else {
        EXPECT_EQ(model->watcherStatus(), WatcherStatus::notFound);
        for (const ScreenshotItem& was : decided)
            EXPECT_TRUE(find(was.id) && model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
        model->useWatchFolder(QUrl::fromLocalFile(folder), AppModel::ErrorScope::inbox);
        run(3s);
        confirmRemovals();
        EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
        for (const ScreenshotItem& was : decided)
            EXPECT_TRUE(find(was.id) && model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
    }
    passTheExpiry();
    EXPECT_EQ(filesBelow(away), moved);
    EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
}

// The person copies the watched folder beside itself keeping the files' times (cp -rp, a file
// manager's copy) and renames the folder while the program is closed. On a stick the two folders
// beside the path hold the same names, sizes and times: neither is offered nor taken, the folder
// shows as not found, and every file stays as it is, even once a Temporary screenshot's time is up.
// ext4 follows the renamed folder by its number.
TEST_P(AppModelChosenFolderTest, AFolderAndItsCopyBesideThePathAreNeitherOfferedNorTaken)
{
    const QString renamed = stick + QStringLiteral("/Screenshots 2025");
    const QString copy = stick + QStringLiteral("/Screenshots copy");
    record({{QStringLiteral("temporary.png"), State::temporary},
            {QStringLiteral("saved.png"), State::permanent},
            {QStringLiteral("kept.png"), State::permanent}});
    ASSERT_EQ(testing::runSystemTool(QStringLiteral("cp"), {QStringLiteral("-rp"), folder, copy}), QString());
    ASSERT_EQ(renameOnDisk(folder, renamed), QString());
    const QHash<QString, QByteArray> copied = filesBelow(copy);
    start();
    model->reconcileAll();
    run(2s);
    passTheExpiry();

    ASSERT_TRUE(model->watchFolderURL());
    if (renumbers()) {
        EXPECT_EQ(model->watcherStatus(), WatcherStatus::notFound);
        EXPECT_EQ(standardizedPath(*model->watchFolderURL()), folder);
        EXPECT_FALSE(model->offeredWatchFolder());
        for (const ScreenshotItem& was : decided) {
            ASSERT_TRUE(find(was.id));
            EXPECT_EQ(find(was.id)->url, was.url);
            EXPECT_TRUE(model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
        }
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
    } else {
        EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
        EXPECT_EQ(standardizedPath(*model->watchFolderURL()), renamed);
        EXPECT_EQ(trashed(), QStringList{QStringLiteral("temporary.png")});
    }
    EXPECT_EQ(filesBelow(copy), copied) << "the copy is the person's";
}

// The person renames the watched folder and, a moment later, back, while the program runs: the
// folder at the path holds its screenshots again, and it is watched again with every record as it
// was; a screenshot saved there afterwards is recorded.
TEST_P(AppModelChosenFolderTest, AFolderRenamedAwayAndBackIsWatchedAgain)
{
    const QString renamed = stick + QStringLiteral("/Screenshots 2025");
    record({{QStringLiteral("temporary.png"), State::temporary}, {QStringLiteral("saved.png"), State::permanent}});
    start();
    ASSERT_EQ(renameOnDisk(folder, renamed), QString());
    run(1s);
    ASSERT_EQ(renameOnDisk(renamed, folder), QString());
    run(3s);
    model->reconcileAll();
    run(2s);

    expectTheChosenFolderWatched();
    for (const ScreenshotItem& was : decided) {
        ASSERT_TRUE(find(was.id)) << was.url.fileName().toStdString();
        EXPECT_EQ(find(was.id)->url, was.url);
        EXPECT_EQ(find(was.id)->state, was.state);
        EXPECT_FALSE(model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
    }
    expectANewScreenshotRecorded(QStringLiteral("after.png"), 9);
}

INSTANTIATE_TEST_SUITE_P(Volumes, AppModelChosenFolderTest, ::testing::Values(ShareKind::ext4, ShareKind::exfat, ShareKind::sshfs),
                         testing::shareKindName);

} // namespace
} // namespace quillfern
