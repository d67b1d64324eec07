// On volumes whose file numbers do not last (exFAT through exfat-fuse, sshfs), a record follows
// only its own file and every row reaches an end, as on ext4, which each case runs on too as the
// control. The model runs as wired: the live watcher on inotify, the live file operations, Trash,
// identities, bookmarks and folder store, on real volumes mounted in a temporary home.

#include "model/AppModel.h"

#include "imaging/MoveJournal.h"
#include "platform/FolderEventSource.h"
#include "platform/Clock.h"
#include "services/AppModelDependencies.h"
#include "services/LiveFileOperations.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/FuseStickVolume.h"
#include "support/KillCampaign.h"
#include "support/LoopVolume.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ServicesTemporaryHome.h"
#include "support/SshfsVolume.h"
#include "support/SystemTool.h"
#include "support/WatcherFiles.h"
#include "watcher/LiveWatchFolderStore.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <variant>

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;
using testing::RecordBuilder;
using State = ScreenshotItem::State;

enum class ShareKind { ext4, exfat, sshfs };

std::string shareKindName(const ::testing::TestParamInfo<ShareKind>& info)
{
    return info.param == ShareKind::ext4 ? "Ext4" : info.param == ShareKind::exfat ? "ExfatFuse" : "Sshfs";
}

// A screenshot as a screenshot tool on Linux writes it: a PNG whose Software chunk names the tool.
QByteArray toolScreenshotBytes(int number)
{
    QImage image(40 + number, 30, QImage::Format_RGB32);
    image.fill(QColor(10 * number % 255, 80, 160));
    return watchertest::encodedImage(std::move(image), "png", QStringLiteral("gnome-screenshot"));
}

// Starts the model as the program wires it on the folder `store` keeps: the live watcher on
// `events`, the live file operations (their calls counted towards `kill`'s point, when given, and
// the record file's writes too), Trash, identities and bookmarks.
AppModel& startWatching(ModelHarness& h, const std::shared_ptr<LiveSecurityScopeAccess>& scope,
                        const std::shared_ptr<LiveWatchFolderStore>& store, LiveFolderEventSource& events,
                        std::shared_ptr<ScreenshotInboxMonitor>& monitor, const testing::KillSwitch* kill = nullptr)
{
    AppModelDependencies d = h.diskDependencies(scope);
    d.fileOperations = kill ? std::make_shared<LiveFileOperations>(kill->wrap(FileSystemCalls::live()),
                                                                  kill->wrap(NoReplaceWriteCalls::live()))
                            : std::make_shared<LiveFileOperations>();
    d.watchFolderStore = store;
    monitor = std::make_shared<ScreenshotInboxMonitor>(
        ScreenshotInboxMonitor::Environment{&h.clock, &h.loop, &h.runner, &events, nullptr, nullptr});
    monitor->isVolumeMounted = [](const QUrl&) { return true; };
    d.monitor = monitor;
    AppModel& model = h.make(std::move(d));
    model.start();
    h.runWithFolderEvents(3s);
    return model;
}

QString cpPreservingTimes(const QString& from, const QString& to)
{
    return testing::runSystemTool(QStringLiteral("cp"), {QStringLiteral("-p"), from, to});
}

// What a file manager does to a screenshot in the kill campaign below.
enum class FileManagerStep { rename, copyThenDelete, remove };

void doFileManagerStep(FileManagerStep step, const QString& from, const QString& to)
{
    switch (step) {
    case FileManagerStep::rename:
        // As mv and a file manager rename: rename(2) (QFile::rename links and unlinks where the
        // volume cannot refuse to replace, which is no rename).
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
        return;
    case FileManagerStep::copyThenDelete:
        ASSERT_EQ(cpPreservingTimes(from, to), QString());
        ASSERT_TRUE(QFile::remove(from));
        return;
    case FileManagerStep::remove:
        ASSERT_TRUE(QFile::remove(from));
        return;
    }
}

constexpr char kKillFolderVariable[] = "QUILLFERN_TEST_STICK_KILL_FOLDER";
constexpr char kKillRecordsVariable[] = "QUILLFERN_TEST_STICK_KILL_RECORDS";
constexpr char kKillStepVariable[] = "QUILLFERN_TEST_STICK_KILL_STEP";
constexpr char kKillFromVariable[] = "QUILLFERN_TEST_STICK_KILL_FROM";
constexpr char kKillToVariable[] = "QUILLFERN_TEST_STICK_KILL_TO";
constexpr char kKillPointVariable[] = "QUILLFERN_TEST_STICK_KILL_POINT";
constexpr char kKillTurnsVariable[] = "QUILLFERN_TEST_STICK_KILL_TURNS";

// Run as a program of its own by the kill campaign below: the program watching the stick's folder
// while a file manager works in it (when a step is given), killed with SIGKILL at a point of its
// own writes, or after some turns of its loop, whichever comes first.
TEST(AppModelStickKillChild, WatchesWhileAFileManagerWorksUntilKilled)
{
    const QString folder = qEnvironmentVariable(kKillFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the kill campaign of AppModelRenumberingVolumeTest";
    const testing::KillSwitch kill(qEnvironmentVariableIntValue(kKillPointVariable));
    ModelHarness h;
    testing::KillingRunner writes(h.immediateWrites, kill);
    h.recordsWriter = &writes;
    h.recordPath = qEnvironmentVariable(kKillRecordsVariable);
    h.clock.setWallTime(LiveClock().now());
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    const auto scope = std::make_shared<LiveSecurityScopeAccess>();
    const auto store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
    store->saveFolder(QUrl::fromLocalFile(folder));
    LiveFolderEventSource events;
    std::shared_ptr<ScreenshotInboxMonitor> monitor;
    startWatching(h, scope, store, events, monitor, &kill);
    kill.arm();
    if (qEnvironmentVariableIsSet(kKillStepVariable))
        doFileManagerStep(FileManagerStep(qEnvironmentVariableIntValue(kKillStepVariable)),
                          qEnvironmentVariable(kKillFromVariable), qEnvironmentVariable(kKillToVariable));
    h.runWithFolderEvents(qEnvironmentVariableIntValue(kKillTurnsVariable) * 10ms);
    std::printf("killed after its turns, %d writes in\n", kill.calls());
    std::fflush(stdout);
    std::raise(SIGKILL);
}

class AppModelRenumberingVolumeTest : public ::testing::TestWithParam<ShareKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(stick));
        QString refusal;
        switch (GetParam()) {
        case ShareKind::ext4: {
            auto mounted = std::make_unique<testing::LoopVolume>(stick);
            refusal = mounted->mounted() ? QString() : mounted->refusal();
            volume = std::move(mounted);
            break;
        }
        case ShareKind::exfat: {
            auto mounted = std::make_unique<testing::ExfatFuseStick>(stick);
            refusal = mounted->mounted() ? QString() : mounted->refusal();
            volume = std::move(mounted);
            break;
        }
        case ShareKind::sshfs: {
            auto mounted = std::make_unique<testing::SshfsVolume>(stick);
            refusal = mounted->mounted() ? QString() : mounted->refusal();
            volume = std::move(mounted);
            break;
        }
        }
        if (!refusal.isEmpty())
            GTEST_SKIP() << refusal.toStdString();
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/2026")));
        h.clock.setWallTime(LiveClock().now());
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
        store->saveFolder(QUrl::fromLocalFile(folder));
    }
    void TearDown() override
    {
        // The model and its watcher let go of the volume before it is unmounted.
        h.model.reset();
        monitor.reset();
    }

    bool renumbers() const { return GetParam() != ShareKind::ext4; }
    QString in(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QUrl shot(const QString& name) const { return QUrl::fromLocalFile(in(name)); }

    // Screenshots written and recorded as decided: Temporary ones come due in a minute.
    void record(const std::vector<std::pair<QString, State>>& made)
    {
        int written = 0;
        for (const auto& made1 : made)
            writeAll(shot(made1.first).toLocalFile(), toolScreenshotBytes(++written));
        // Read once every write is done, as the watcher reads a screenshot once it is whole: sshfs
        // tells the time of the last write only once the file is closed.
        std::vector<ScreenshotItem> records;
        for (const auto& [name, state] : made) {
            const QUrl url = shot(name);
            RecordBuilder record;
            record.id(RecordBuilder::uuid(unsigned(records.size()) + 1)).url(url).state(state)
                .fileBookmark(scope->makeBookmark(url)).fileIdentity(*FileIdentity::fromUrl(url));
            if (state == State::temporary)
                record.expiresAt(h.clock.now().addingSeconds(60));
            records.push_back(record.build());
        }
        h.records.writeRecords(records);
        decided = records;
    }

    AppModel& start()
    {
        model = &startWatching(h, scope, store, events, monitor);
        return *model;
    }
    // The program killed: the next start reads what the disk holds.
    void kill()
    {
        h.model.reset();
        model = nullptr;
        monitor.reset();
    }
    void run(Duration total) { h.runWithFolderEvents(total); }
    // Past every Temporary screenshot's time, and a full look at the disk.
    void passTheExpiry()
    {
        h.loop.advance(61s);
        h.settle();
        model->reconcileAll();
        run(2s);
    }

    const ScreenshotItem* find(const QUuid& id) const
    {
        for (const ScreenshotItem& item : model->items()) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    }
    // What the Trashes hold: the home one and the stick's own.
    QStringList trashed() const
    {
        QStringList names;
        for (const QString& trash : {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"),
                                     stick + QStringLiteral("/.Trash-0")}) {
            names += QDir(trash + QStringLiteral("/files")).entryList(QDir::Files | QDir::Hidden | QDir::System);
        }
        return names;
    }

    ServicesTemporaryHome home;
    const QString root = QDir(home.path()).canonicalPath();
    const QString stick = root + QStringLiteral("/Stick");
    const QString folder = stick + QStringLiteral("/Screenshots");
    std::variant<std::monostate, std::unique_ptr<testing::LoopVolume>, std::unique_ptr<testing::ExfatFuseStick>,
                 std::unique_ptr<testing::SshfsVolume>>
        volume;
    ModelHarness h;
    LiveFolderEventSource events;
    std::shared_ptr<ScreenshotInboxMonitor> monitor;
    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>();
    std::shared_ptr<LiveWatchFolderStore> store;
    AppModel* model = nullptr;
    std::vector<ScreenshotItem> decided;
};

// The person copies screenshots keeping their times (into a subfolder, and beside the original as
// a file manager names a copy), then removes the originals, with the program running or closed.
// The copies are the person's: no record takes them, nothing of them is trashed or removed, and
// the originals' records end, as on ext4.
TEST_P(AppModelRenumberingVolumeTest, ACopyKeepingItsTimesIsNeverTakenForTheRemovedOriginal)
{
    for (const bool whileClosed : {false, true}) {
        SCOPED_TRACE(whileClosed ? "while the program is closed" : "while it runs");
        record({{QStringLiteral("temporary.png"), State::temporary},
                {QStringLiteral("pending.png"), State::pending},
                {QStringLiteral("saved.png"), State::permanent}});
        start();
        ASSERT_EQ(model->items().size(), 3u);
        if (whileClosed)
            kill();
        const QString subfolderCopy = in(QStringLiteral("2026/temporary.png"));
        const QString besideCopy = in(QStringLiteral("pending copy.png"));
        ASSERT_EQ(cpPreservingTimes(in(QStringLiteral("temporary.png")), subfolderCopy), QString());
        ASSERT_EQ(cpPreservingTimes(in(QStringLiteral("pending.png")), besideCopy), QString());
        const QByteArray subfolderBytes = readAll(subfolderCopy);
        const QByteArray besideBytes = readAll(besideCopy);
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("temporary.png"))));
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("pending.png"))));
        if (whileClosed)
            start();
        else
            run(3s);
        passTheExpiry();

        for (const ScreenshotItem& original : {decided[0], decided[1]}) {
            const ScreenshotItem* now = find(original.id);
            EXPECT_FALSE(now) << original.url.fileName().toStdString() << " still has a record, at "
                              << (now ? now->url.toLocalFile().toStdString() : std::string());
        }
        ASSERT_TRUE(find(decided[2].id));
        EXPECT_EQ(find(decided[2].id)->state, State::permanent);
        EXPECT_EQ(readAll(subfolderCopy), subfolderBytes) << "the copy in the subfolder is the person's";
        EXPECT_EQ(readAll(besideCopy), besideBytes) << "the copy beside is the person's";
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
        // No popup offers a Delete of the person's copy as a screenshot of the program's.
        for (const ScreenshotItem& item : model->items())
            EXPECT_FALSE(item.url.toLocalFile() == subfolderCopy && item.state != State::permanent);

        kill();
        QFile::remove(subfolderCopy);
        QFile::remove(besideCopy);
        QFile::remove(in(QStringLiteral("saved.png")));
    }
}

// Screenshots removed in a file manager (rm, Shift+Delete), with the program running or closed:
// their records end, the Temporary one too, while the others stay as decided.
TEST_P(AppModelRenumberingVolumeTest, AScreenshotDeletedFromTheWatchedFolderEndsItsRecord)
{
    for (const bool whileClosed : {false, true}) {
        SCOPED_TRACE(whileClosed ? "while the program is closed" : "while it runs");
        record({{QStringLiteral("temporary.png"), State::temporary},
                {QStringLiteral("saved.png"), State::permanent},
                {QStringLiteral("kept.png"), State::permanent}});
        start();
        if (whileClosed)
            kill();
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("temporary.png"))));
        ASSERT_TRUE(QFile::remove(in(QStringLiteral("saved.png"))));
        if (whileClosed)
            start();
        else
            run(3s);
        passTheExpiry();

        EXPECT_FALSE(find(decided[0].id)) << "the deleted Temporary screenshot's record ends";
        EXPECT_FALSE(find(decided[1].id)) << "the deleted Saved screenshot's record ends";
        ASSERT_TRUE(find(decided[2].id));
        EXPECT_FALSE(model->unavailableItemIDs().contains(decided[2].id));
        EXPECT_EQ(model->items().size(), 1u);
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();

        kill();
        QFile::remove(in(QStringLiteral("kept.png")));
    }
}

// A quick burst of renames in a file manager among older screenshots, while the program runs:
// every renamed screenshot keeps its record (a Temporary one becomes Saved, as a person's rename
// makes it anywhere), and none comes back as a new Pending one.
TEST_P(AppModelRenumberingVolumeTest, ScreenshotsRenamedWhileRunningKeepTheirDecisions)
{
    std::vector<std::pair<QString, State>> made;
    for (int i = 0; i < 24; ++i)
        made.emplace_back(QStringLiteral("older %1.png").arg(i), State::permanent);
    for (int i = 0; i < 8; ++i)
        made.emplace_back(QStringLiteral("shot %1.png").arg(i), i % 2 ? State::permanent : State::temporary);
    record(made);
    start();
    ASSERT_EQ(model->items().size(), made.size());
    // As mv and a file manager rename: rename(2) (QFile::rename links and unlinks where the volume
    // cannot refuse to replace, which is no rename).
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(std::rename(QFile::encodeName(in(QStringLiteral("shot %1.png").arg(i))).constData(),
                              QFile::encodeName(in(QStringLiteral("renamed %1.png").arg(i))).constData()),
                  0);
    }
    run(3s);

    EXPECT_EQ(model->items().size(), made.size()) << "no renamed screenshot comes back as a new one";
    for (int i = 0; i < 8; ++i) {
        const ScreenshotItem* now = find(decided[24 + std::size_t(i)].id);
        ASSERT_TRUE(now) << i;
        EXPECT_EQ(now->url, shot(QStringLiteral("renamed %1.png").arg(i)));
        // Renamed by the person, a Temporary screenshot is theirs to keep, as a rename on ext4 has it.
        EXPECT_EQ(now->state, State::permanent) << i;
        EXPECT_FALSE(model->unavailableItemIDs().contains(now->id)) << i;
    }
    EXPECT_TRUE(trashed().isEmpty());
}

// A screenshot in a subfolder of the stick put into the home Trash by a file manager (which copies
// it there, keeping its times, as it cannot rename it across volumes): its record ends.
TEST_P(AppModelRenumberingVolumeTest, AScreenshotInTheHomeTrashEndsItsRecord)
{
    record({{QStringLiteral("2026/receipt.png"), State::permanent}, {QStringLiteral("kept.png"), State::permanent}});
    const QString original = in(QStringLiteral("2026/receipt.png"));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files")));
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/info")));
    ASSERT_EQ(cpPreservingTimes(original, trash + QStringLiteral("/files/receipt.png")), QString());
    writeAll(trash + QStringLiteral("/info/receipt.png.trashinfo"),
             "[Trash Info]\nPath=" + QUrl::toPercentEncoding(original, "/") + "\nDeletionDate=2026-12-17T10:00:00\n");
    ASSERT_TRUE(QFile::remove(original));
    start();
    model->reconcileAll();
    run(1s);

    EXPECT_FALSE(find(decided[0].id)) << "the trashed screenshot's record ends";
    ASSERT_TRUE(find(decided[1].id));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/receipt.png")));
}

// Replace Original on a screenshot in a subfolder, killed while the new image was written: the
// start takes what the write left there, and nothing else.
TEST_P(AppModelRenumberingVolumeTest, AnInterruptedWriteInASubfolderIsSweptAtTheStart)
{
    record({{QStringLiteral("2026/receipt.png"), State::permanent}});
    const QString left = in(QStringLiteral("2026/.quillfern-writing-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                            + QStringLiteral(".tmp"));
    const QString lookalike = in(QStringLiteral("2026/.quillfern-writing-notes.tmp"));
    writeAll(left, toolScreenshotBytes(9).left(100));
    writeAll(lookalike, "the person's own");
    start();

    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(lookalike)) << "a name that is not wholly ours stays";
    ASSERT_TRUE(find(decided[0].id));
    EXPECT_TRUE(QFile::exists(in(QStringLiteral("2026/receipt.png"))));
}

// A rename of the program's own (the Inbox's Rename) killed after the file took its new name and
// before the record file held it: the rename's journal brings the record to the new name with its
// decision. The same rename done while the program was closed, with no journal, cannot be told
// from a copy kept and the original removed: the record ends and the file is left as it is.
TEST_P(AppModelRenumberingVolumeTest, AnOwnRenameCutShortIsSettledFromItsJournalAndOnlyFromIt)
{
    for (const bool journalled : {true, false}) {
        SCOPED_TRACE(journalled ? "the program's own rename" : "a rename while closed");
        record({{QStringLiteral("temporary.png"), State::temporary}, {QStringLiteral("kept.png"), State::permanent}});
        const QString from = in(QStringLiteral("temporary.png"));
        const QString to = in(QStringLiteral("Receipt.png"));
        const QString journal = renameJournalPath(QFileInfo(h.recordPath).absolutePath(), decided[0].id);
        if (journalled)
            writeMoveJournal(journal, from, to);
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
        const QByteArray bytes = readAll(to);
        start();
        model->reconcileAll();
        run(1s);

        const ScreenshotItem* renamed = find(decided[0].id);
        const bool keepsNumbers = GetParam() == ShareKind::ext4;
        if (journalled || keepsNumbers) {
            ASSERT_TRUE(renamed);
            EXPECT_EQ(renamed->url, QUrl::fromLocalFile(to));
            if (journalled) {
                EXPECT_EQ(renamed->state, State::temporary) << "the decision stays with the program's own rename";
            }
        } else {
            EXPECT_FALSE(renamed) << "a rename while closed cannot be told from a copy kept: the record ends";
        }
        EXPECT_EQ(readAll(to), bytes);
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_TRUE(trashed().isEmpty());

        kill();
        QFile::remove(to);
        QFile::remove(in(QStringLiteral("kept.png")));
    }
}

// The person renames the watched folder on the stick, with the program running or closed, and the
// screenshot tool makes an empty one at the old path: the records follow the renamed folder, as
// on ext4, and the Temporary screenshot in it reaches the Trash at its time.
TEST_P(AppModelRenumberingVolumeTest, AWatchedFolderRenamedAndMadeAgainIsFollowedToItsRecords)
{
    for (const bool whileClosed : {false, true}) {
        SCOPED_TRACE(whileClosed ? "while the program is closed" : "while it runs");
        const QString renamed = stick + QStringLiteral("/Screenshots 2025");
        record({{QStringLiteral("temporary.png"), State::temporary},
                {QStringLiteral("saved.png"), State::permanent},
                {QStringLiteral("kept.png"), State::permanent},
                {QStringLiteral("2026/receipt.png"), State::permanent}});
        start();
        if (whileClosed)
            kill();
        ASSERT_EQ(std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(renamed).constData()), 0);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (whileClosed)
            start();
        else
            run(3s);
        model->reconcileAll();
        run(2s);

        ASSERT_TRUE(model->watchFolderURL());
        EXPECT_EQ(standardizedPath(*model->watchFolderURL()), renamed);
        EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
        for (const ScreenshotItem& was : decided) {
            const ScreenshotItem* now = find(was.id);
            ASSERT_TRUE(now) << was.url.fileName().toStdString();
            EXPECT_EQ(now->url.toLocalFile(), renamed + was.url.toLocalFile().mid(folder.size()));
            EXPECT_EQ(now->state, was.state);
            EXPECT_FALSE(model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
        }
        passTheExpiry();
        EXPECT_FALSE(find(decided[0].id)) << "the Temporary screenshot's time is up";
        EXPECT_EQ(trashed(), QStringList{QStringLiteral("temporary.png")});
        EXPECT_EQ(model->items().size(), decided.size() - 1);

        kill();
        ASSERT_TRUE(QDir(renamed).removeRecursively());
        QDir(stick + QStringLiteral("/.Trash-0")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/2026")));
        store->saveFolder(QUrl::fromLocalFile(folder));
    }
}

// The watched folder moved off to another place on the stick while the program was closed, and
// an empty one made at its path: nothing beside the path holds the records' files, so the folder
// there is not taken for the watched one. It shows as not found (the Inbox asks for the folder
// again), the records stay as they were, unavailable, and what arrives in it is not taken. Once the
// person chooses it, it is watched: on a stick the records of files missing from it then end (it
// is the folder, by the person's word), while ext4, which tells the folders apart, keeps them
// unavailable. No file is touched either way.
TEST_P(AppModelRenumberingVolumeTest, AnEmptyFolderMadeAgainIsNotTakenForTheWatchedOneUntilChosen)
{
    const QString away = stick + QStringLiteral("/Archive/Screenshots");
    record({{QStringLiteral("temporary.png"), State::temporary},
            {QStringLiteral("saved.png"), State::permanent},
            {QStringLiteral("kept.png"), State::permanent}});
    ASSERT_TRUE(QDir().mkpath(stick + QStringLiteral("/Archive")));
    ASSERT_EQ(std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(away).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    start();
    model->reconcileAll();
    run(2s);

    EXPECT_EQ(model->watcherStatus(), WatcherStatus::notFound);
    ASSERT_EQ(model->items().size(), decided.size());
    for (const ScreenshotItem& was : decided) {
        EXPECT_EQ(find(was.id)->url, was.url);
        EXPECT_TRUE(model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
    }
    writeAll(in(QStringLiteral("arrived.png")), toolScreenshotBytes(7));
    run(3s);
    passTheExpiry();
    EXPECT_EQ(model->items().size(), decided.size()) << "nothing is taken from the folder made again, nothing ends";
    EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();

    model->useWatchFolder(QUrl::fromLocalFile(folder), AppModel::ErrorScope::inbox);
    run(3s);
    // The second look that confirms a folder found empty.
    h.loop.advance(6s);
    run(2s);
    EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
    for (const ScreenshotItem& was : decided) {
        if (renumbers())
            EXPECT_FALSE(find(was.id)) << was.url.fileName().toStdString();
        else
            EXPECT_TRUE(find(was.id) && model->unavailableItemIDs().contains(was.id)) << was.url.fileName().toStdString();
    }
    for (const QString& name : {QStringLiteral("temporary.png"), QStringLiteral("saved.png"), QStringLiteral("kept.png")})
        EXPECT_TRUE(QFileInfo::exists(away + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("arrived.png"))));
    EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
}

// The person copies the watched folder beside itself keeping the files' times (cp -rp, a file
// manager's copy), renames the folder while the program is closed, and the screenshot tool makes an
// empty one at its path. On a stick the two folders beside the path hold the same names, sizes and
// times, and nothing tells the renamed one from the copy: neither is taken, the folder shows as not
// found and every file stays as it is, even once a Temporary screenshot's time is up. ext4 follows
// the renamed folder by its number.
TEST_P(AppModelRenumberingVolumeTest, AFolderAndItsCopyBesideThePathAreNeitherTakenWhereNothingTellsThemApart)
{
    const QString renamed = stick + QStringLiteral("/Screenshots 2025");
    const QString copy = stick + QStringLiteral("/Screenshots copy");
    record({{QStringLiteral("temporary.png"), State::temporary},
            {QStringLiteral("saved.png"), State::permanent},
            {QStringLiteral("kept.png"), State::permanent}});
    ASSERT_EQ(testing::runSystemTool(QStringLiteral("cp"), {QStringLiteral("-rp"), folder, copy}), QString());
    ASSERT_EQ(std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(renamed).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    start();
    model->reconcileAll();
    run(2s);
    passTheExpiry();

    ASSERT_TRUE(model->watchFolderURL());
    if (renumbers()) {
        EXPECT_EQ(model->watcherStatus(), WatcherStatus::notFound);
        EXPECT_EQ(standardizedPath(*model->watchFolderURL()), folder);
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
    for (const QString& name : {QStringLiteral("temporary.png"), QStringLiteral("saved.png"), QStringLiteral("kept.png")})
        EXPECT_TRUE(QFileInfo::exists(copy + QLatin1Char('/') + name)) << "the copy is the person's: " << name.toStdString();
}

// The program, a process of its own, killed with SIGKILL at random points while a file manager
// renames, copies (keeping times) and deletes screenshots, with the program running or closed: at the
// next start every file the person made stays as made, no file has two records, a record that is not
// unavailable names its own file, nothing is trashed and nothing of ours is left behind.
// QUILLFERN_KILL_ROUNDS sets the number of kills (12 by default).
TEST_P(AppModelRenumberingVolumeTest, KillsAmongRenamesCopiesAndDeletesLeaveThePersonsFilesAndOneRecordEach)
{
    const int rounds = qEnvironmentVariableIsSet("QUILLFERN_KILL_ROUNDS") ? qEnvironmentVariableIntValue("QUILLFERN_KILL_ROUNDS") : 12;
    QRandomGenerator random(65);
    std::vector<std::pair<QString, State>> made;
    for (int i = 0; i < 6; ++i)
        made.emplace_back(QStringLiteral("shot %1.png").arg(i), i % 3 == 0 ? State::pending : State::permanent);
    record(made);
    // What the person's own files hold, by path: every one must stay so unless the person removes it.
    QHash<QString, QByteArray> persons;
    for (const auto& [name, state] : made)
        persons.insert(in(name), readAll(in(name)));
    start();
    // Every record id seen so far, and for each copy the person made, the ids that existed then:
    // none of those may ever name the copy.
    QSet<QUuid> known;
    QHash<QString, QSet<QUuid>> copies;
    const auto learnIDs = [&] {
        for (const ScreenshotItem& item : model->items())
            known.insert(item.id);
    };
    learnIDs();
    int step = 0;
    int killedAtAWrite = 0;
    int killedAfterTurns = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const bool closed = random.bounded(2) == 1;
        // One program at a time uses the record file: the one that looked at the last round quits.
        kill();
        // The screenshot tool keeps the folder from running dry.
        if (QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size() < 4) {
            const QString made1 = in(QStringLiteral("new %1.png").arg(++step));
            writeAll(made1, toolScreenshotBytes(step % 50));
            persons.insert(made1, readAll(made1));
        }
        // Killed at a point of its own writes, or after a number of turns, whichever comes first.
        QHash<QString, QString> child{{kKillFolderVariable, folder},
                                      {kKillRecordsVariable, h.recordPath},
                                      {kKillPointVariable, QString::number(random.bounded(2))},
                                      {kKillTurnsVariable, QString::number(random.bounded(300))}};
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        if (!names.isEmpty()) {
            const QString name = names.at(int(random.bounded(quint32(names.size()))));
            const QString from = in(name);
            const QString to = in(QStringLiteral("%1 %2.png").arg(random.bounded(2) ? QStringLiteral("2026/moved") : QStringLiteral("taken")).arg(++step));
            const auto fileManager = FileManagerStep(random.bounded(3));
            // With the program closed, or while the program killed below runs.
            if (closed) {
                doFileManagerStep(fileManager, from, to);
            } else {
                child.insert(kKillStepVariable, QString::number(int(fileManager)));
                child.insert(kKillFromVariable, from);
                child.insert(kKillToVariable, to);
            }
            switch (fileManager) {
            case FileManagerStep::rename:
                persons.insert(to, persons.take(from));
                break;
            case FileManagerStep::copyThenDelete:
                persons.insert(to, persons.take(from));
                copies.insert(to, known);
                break;
            case FileManagerStep::remove:
                persons.remove(from);
                break;
            }
        }
        const testing::ChildEnd end = testing::runUntilKilled(QStringLiteral("AppModelStickKillChild.*"), child);
        ASSERT_TRUE(end.killed) << end.output;
        ++(end.output.find("killed after its turns") == std::string::npos ? killedAtAWrite : killedAfterTurns);
        start();
        model->reconcileAll();
        run(1s);

        for (auto file = persons.cbegin(); file != persons.cend(); ++file)
            EXPECT_EQ(readAll(file.key()), file.value()) << file.key().toStdString();
        QHash<QString, int> records;
        for (const ScreenshotItem& item : model->items()) {
            ++records[item.url.toLocalFile()];
            if (model->unavailableItemIDs().contains(item.id))
                continue;
            EXPECT_TRUE(persons.contains(item.url.toLocalFile())) << item.url.toLocalFile().toStdString();
            EXPECT_FALSE(copies.value(item.url.toLocalFile()).contains(item.id))
                << "an older record took the person's copy " << item.url.toLocalFile().toStdString();
            EXPECT_EQ(item.fileIdentity, FileIdentity::fromUrl(item.url)) << item.url.toLocalFile().toStdString();
        }
        learnIDs();
        for (auto count = records.cbegin(); count != records.cend(); ++count)
            EXPECT_EQ(count.value(), 1) << count.key().toStdString();
        EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
        QDirIterator ours(stick, {QStringLiteral(".quillfern-*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(ours.hasNext()) << (ours.hasNext() ? ours.next().toStdString() : std::string());
    }
    std::cout << "kill -9 campaign: " << killedAtAWrite << " killed at one of their writes, " << killedAfterTurns
              << " after their turns\n";
}

INSTANTIATE_TEST_SUITE_P(Volumes, AppModelRenumberingVolumeTest, ::testing::Values(ShareKind::ext4, ShareKind::exfat, ShareKind::sshfs),
                         shareKindName);

} // namespace
} // namespace quillfern
