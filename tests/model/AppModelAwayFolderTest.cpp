// A watched folder that is away is never taken for an emptied one: on real folders and a real
// mount point, with the live identities, bookmarks and folder probes, the records keep their
// decisions while the folder is unplugged, shut, moved or replaced, and come back as they were.

#include "model/AppModel.h"

#include "services/AppModelDependencies.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FatVolume.h"
#include "support/FileContents.h"
#include "support/FuseStickVolume.h"
#include "support/LoopVolume.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScopedMount.h"
#include "support/ServicesTemporaryHome.h"
#include "support/WithoutFileAccessOverride.h"
#include "watcher/LiveWatchFolderStore.h"
#include "watcher/FileProbes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace quillfern {
namespace {

// What a test prints for a volume it could not try while it goes on with the others. Not gtest's own
// skip mark: ctest takes a test that prints that for skipped, and so would hide a failure of the
// volumes that were tried.
constexpr const char* kNotTried = "[ not tried ] ";

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScopedMount;
using testing::WithoutFileAccessOverride;
using State = ScreenshotItem::State;

// A screenshot written at `url` and its record, decided as `state`, knowing its file and its
// bookmark; a Temporary one comes due a minute after `now`.
RecordBuilder decidedScreenshot(unsigned number, const QUrl& url, State state, LiveSecurityScopeAccess& scope, Date now)
{
    writeAll(url.toLocalFile(), QByteArray("png bytes of ") + url.fileName().toLatin1());
    RecordBuilder record;
    record.id(RecordBuilder::uuid(number)).url(url).state(state).fileBookmark(scope.makeBookmark(url));
    if (const auto identity = FileIdentity::fromUrl(url))
        record.fileIdentity(*identity);
    if (state == State::temporary)
        record.expiresAt(now.addingSeconds(60));
    return record;
}

class AppModelAwayFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(folder));
        h.watchFolderStore->folder = QUrl::fromLocalFile(folder);
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    }
    QString in(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QString beside(const QString& name) const { return root + QLatin1Char('/') + name; }
    QUrl shot(const QString& name) const { return QUrl::fromLocalFile(in(name)); }

    // Three screenshots with three decisions: Temporary (due in a minute), Saved with a
    // description, and still pending.
    void startWithDecidedScreenshots()
    {
        writeDecidedScreenshots();
        model = &h.make(h.diskDependencies(scope));
        model->start();
        h.settle();
        ASSERT_EQ(model->watcherStatus(), WatcherStatus::watching);
        ASSERT_EQ(model->items().size(), 3u);
        ASSERT_TRUE(model->unavailableItemIDs().isEmpty());
        decided = model->items();
    }
    void writeDecidedScreenshots()
    {
        std::vector<ScreenshotItem> records;
        const std::pair<const char*, State> made[] = {
            {"temporary.png", State::temporary}, {"saved.png", State::permanent}, {"pending.png", State::pending}};
        unsigned number = 1;
        for (const auto& [name, state] : made) {
            RecordBuilder record = decidedScreenshot(number++, shot(QString::fromLatin1(name)), state, *scope, h.clock.now());
            if (state == State::permanent)
                record.imageDescription(QStringLiteral("A receipt"));
            records.push_back(record.build());
        }
        h.records.writeRecords(records);
        decided = records;
    }
    // A tmpfs "Disk" beside the folder, mounted on it as a disk is; empty when that worked, else
    // why the test skips.
    QString plugInADisk()
    {
        if (!QDir().mkpath(beside(QStringLiteral("Disk"))))
            return QStringLiteral("the disk's folder could not be made");
        diskMount.reset(new ScopedMount(ScopedMount::tmpfs(beside(QStringLiteral("Disk")))));
        if (!diskMount->mounted())
            return QStringLiteral("mounting a tmpfs was refused: ") + diskMount->error();
        pluggedDisk.reset(new ScopedMount(ScopedMount::bind(beside(QStringLiteral("Disk")), folder)));
        if (!pluggedDisk->mounted())
            return QStringLiteral("a bind mount was refused: ") + pluggedDisk->error();
        return {};
    }
    // What a watcher that listed the folder at its path would report, then the status it reports.
    void reportAsTheWatcherWould(WatcherStatus status)
    {
        std::vector<QUrl> urls;
        for (const ScreenshotItem& item : decided)
            urls.push_back(item.url);
        h.monitor->reportRemoval(urls);
        h.monitor->reportStatus(status);
        h.settle();
    }
    QSet<QUuid> allIDs() const
    {
        QSet<QUuid> ids;
        for (const ScreenshotItem& item : decided)
            ids.insert(item.id);
        return ids;
    }
    void expectRecordsAsDecided(const char* when)
    {
        ASSERT_EQ(model->items().size(), decided.size()) << when;
        for (std::size_t i = 0; i < decided.size(); ++i) {
            const ScreenshotItem& now = model->items()[i];
            EXPECT_EQ(now.id, decided[i].id) << when;
            EXPECT_EQ(now.url, decided[i].url) << when;
            EXPECT_EQ(now.state, decided[i].state) << when;
            EXPECT_EQ(now.expiresAt, decided[i].expiresAt) << when;
            EXPECT_EQ(now.imageDescription, decided[i].imageDescription) << when;
        }
        EXPECT_EQ(h.dependencies().recordStore->load().items.size(), decided.size()) << when;
    }

    ServicesTemporaryHome home;
    const QString root = QDir(home.path()).canonicalPath();
    const QString folder = root + QStringLiteral("/Pictures/Screenshots");
    ModelHarness h;
    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>();
    AppModel* model = nullptr;
    std::vector<ScreenshotItem> decided;
    // Taken down after the model is gone, the bind mount first.
    std::unique_ptr<ScopedMount> diskMount;
    std::unique_ptr<ScopedMount> pluggedDisk;
};

TEST_F(AppModelAwayFolderTest, AWatchedMountPointUnpluggedAndPluggedInAgainKeepsEveryRecord)
{
    if (const QString refused = plugInADisk(); !refused.isEmpty())
        GTEST_SKIP() << refused.toStdString();
    ScopedMount& plugged = *pluggedDisk;
    startWithDecidedScreenshots();
    const QUuid pending = decided[2].id;
    ASSERT_EQ(model->promptQueue(), std::vector<QUuid>{pending});

    // Unplugged: the mount point is an empty folder of the volume above.
    plugged.unmount();
    ASSERT_EQ(model->watchFolderProblem(), WatcherStatus::volumeNotConnected);
    reportAsTheWatcherWould(WatcherStatus::volumeNotConnected);
    expectRecordsAsDecided("while unplugged");
    EXPECT_EQ(model->unavailableItemIDs(), allIDs());
    EXPECT_TRUE(model->promptQueue().empty()) << "no popup for a file that is away";
    EXPECT_EQ(model->watcherStatus(), WatcherStatus::volumeNotConnected);

    // The Temporary screenshot's time runs out meanwhile: tried again later, not dropped.
    h.loop.advance(std::chrono::seconds(61));
    h.settle();
    expectRecordsAsDecided("after the expiry while unplugged");
    EXPECT_EQ(model->unreachableExpirations().value(decided[0].id), 1);

    ASSERT_TRUE(plugged.mountAgain()) << plugged.error().toStdString();
    EXPECT_EQ(model->watchFolderProblem(), std::nullopt);
    h.monitor->reportStatus(WatcherStatus::watching);
    h.settle();
    expectRecordsAsDecided("plugged in again");
    EXPECT_TRUE(model->unavailableItemIDs().isEmpty());
    EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
    EXPECT_EQ(model->promptQueue(), std::vector<QUuid>{pending}) << "the pending screenshot is offered again";
}

// A second disk holding copies of the same names (a backup, a stick with the same label) is
// mounted where the first was: something is at every record's path, yet none of it is theirs.
TEST_F(AppModelAwayFolderTest, AnotherDiskAtTheMountPointThroughAnExpiryKeepsEveryRecord)
{
    ASSERT_TRUE(QDir().mkpath(beside(QStringLiteral("Disk"))));
    ASSERT_TRUE(QDir().mkpath(beside(QStringLiteral("Backup"))));
    const ScopedMount disk = ScopedMount::tmpfs(beside(QStringLiteral("Disk")));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs was refused: " << disk.error().toStdString();
    const ScopedMount backup = ScopedMount::tmpfs(beside(QStringLiteral("Backup")));
    ASSERT_TRUE(backup.mounted()) << backup.error().toStdString();
    ScopedMount plugged = ScopedMount::bind(beside(QStringLiteral("Disk")), folder);
    ASSERT_TRUE(plugged.mounted()) << plugged.error().toStdString();
    startWithDecidedScreenshots();
    for (const ScreenshotItem& item : decided)
        writeAll(beside(QStringLiteral("Backup/") + item.url.fileName()), "png bytes of the backup");

    plugged.unmount();
    {
        const ScopedMount other = ScopedMount::bind(beside(QStringLiteral("Backup")), folder);
        ASSERT_TRUE(other.mounted()) << other.error().toStdString();
        ASSERT_EQ(model->watchFolderProblem(), WatcherStatus::volumeNotConnected);
        reportAsTheWatcherWould(WatcherStatus::volumeNotConnected);

        // The Temporary screenshot comes due with the other disk in place.
        h.loop.advance(std::chrono::seconds(61));
        h.settle();
        expectRecordsAsDecided("after the expiry with another disk at the path");
        EXPECT_EQ(model->unreachableExpirations().value(decided[0].id), 1);
        EXPECT_TRUE(h.fileOperations->calls.empty()) << "nothing is disposed of";
        EXPECT_EQ(readAll(in(QStringLiteral("temporary.png"))), "png bytes of the backup");
    }

    // The first disk is back: the next attempt disposes of its own file and the record goes.
    ASSERT_TRUE(plugged.mountAgain()) << plugged.error().toStdString();
    h.monitor->reportStatus(WatcherStatus::watching);
    h.settle();
    EXPECT_EQ(model->items().size(), 3u);
    h.loop.advance(std::chrono::seconds(60));
    h.settle();
    ASSERT_EQ(h.fileOperations->calls.size(), 1u);
    EXPECT_EQ(h.fileOperations->calls.front().url, decided[0].url);
    EXPECT_EQ(model->items().size(), 2u);
}

// With the disk away, the banner's "Choose Screenshot Folder…" does not open at the empty mount
// point; and should the person choose that empty folder anyway, they are told that this, not the
// disk, is watched now, and the records of the disk stay, unavailable. With the disk back over the
// chosen folder, the folder is hidden, not on a disk that isn't connected; chosen again, the
// disk's folder is watched with every record.
TEST_F(AppModelAwayFolderTest, ChoosingTheEmptyMountPointWhileTheDiskIsAwayKeepsEveryRecord)
{
    if (const QString refused = plugInADisk(); !refused.isEmpty())
        GTEST_SKIP() << refused.toStdString();
    ScopedMount& plugged = *pluggedDisk;
    startWithDecidedScreenshots();
    plugged.unmount();
    reportAsTheWatcherWould(WatcherStatus::volumeNotConnected);

    h.folderPicker->answer = QUrl::fromLocalFile(folder);
    model->chooseWatchFolder(std::nullopt, AppModel::ErrorScope::inbox);
    ASSERT_EQ(h.folderPicker->requests.size(), 1u);
    EXPECT_EQ(h.folderPicker->requests.front().directory, QUrl::fromLocalFile(root + QStringLiteral("/Pictures")))
        << "the picker opens above the empty mount point";
    // The person went down into the empty mount point and chose it.
    h.settle();
    h.loop.advance(std::chrono::seconds(61));
    h.settle();
    expectRecordsAsDecided("after choosing the empty mount point");
    EXPECT_EQ(model->unavailableItemIDs(), allIDs());
    EXPECT_TRUE(h.fileOperations->calls.empty());
    ASSERT_TRUE(model->inboxError());
    EXPECT_EQ(model->inboxError()->title, QString::fromUtf8("The Disk Isn’t Connected"));
    EXPECT_TRUE(model->inboxError()->message.contains(QStringLiteral("not the folder on the disk")));

    // The disk is back at its place: the banner does not say it isn't connected.
    ASSERT_TRUE(plugged.mountAgain()) << plugged.error().toStdString();
    EXPECT_EQ(model->watchFolderProblem(), WatcherStatus::notFound);
    // Chosen again, now that it is there.
    model->useWatchFolder(QUrl::fromLocalFile(folder), AppModel::ErrorScope::inbox);
    h.settle();
    EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
    EXPECT_TRUE(model->unavailableItemIDs().isEmpty());
    ASSERT_EQ(model->items().size(), 3u);
    EXPECT_EQ(model->items()[1].imageDescription, QStringLiteral("A receipt"));
    EXPECT_EQ(model->items()[2].state, State::pending);
}

// The folder moved away, the screenshot tool makes an empty one at its path, and the person chooses
// that from the banner; with the bookmarks and the folder store the program runs, the records know
// the folder their files were made in, so they stay, unavailable, and none is removed.
TEST_F(AppModelAwayFolderTest, ChoosingAFolderMadeAgainAtThePathKeepsEveryRecordAsTheProgramIsWired)
{
    const AppModelDependencies live = AppModelDependencies::live(h.preferences);
    live.watchFolderStore->saveFolder(QUrl::fromLocalFile(folder));
    writeDecidedScreenshots();
    AppModelDependencies dependencies = h.diskDependencies(live.securityScope);
    dependencies.watchFolderStore = live.watchFolderStore;
    model = &h.make(std::move(dependencies));
    model->start();
    h.settle();
    ASSERT_EQ(model->watcherStatus(), WatcherStatus::watching);
    ASSERT_EQ(model->items().size(), 3u);

    ASSERT_TRUE(QDir().rename(folder, beside(QStringLiteral("Moved"))));
    ASSERT_TRUE(QDir().mkdir(folder));
    reportAsTheWatcherWould(WatcherStatus::notFound);
    h.folderPicker->answer = QUrl::fromLocalFile(folder);
    model->chooseWatchFolder(std::nullopt, AppModel::ErrorScope::inbox);
    h.settle();
    // Past the Temporary screenshot's time and every later reconciliation.
    for (int turn = 0; turn < 3; ++turn) {
        h.loop.advance(std::chrono::seconds(61));
        h.settle();
    }
    expectRecordsAsDecided("after choosing the folder made again");
    EXPECT_EQ(model->unavailableItemIDs(), allIDs());
    EXPECT_TRUE(h.fileOperations->calls.empty());
}

TEST_F(AppModelAwayFolderTest, AFolderShutMovedOrReplacedKeepsEveryRecordUntilItIsBack)
{
    struct Case {
        const char* name;
        std::function<bool()> away;
        std::function<bool()> back;
        WatcherStatus status;
    };
    const QString moved = beside(QStringLiteral("Moved"));
    std::optional<WithoutFileAccessOverride> asAPerson;
    const Case cases[] = {
        {"listable but not searchable",
         [&] {
             asAPerson.emplace();
             return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)
                    && (asAPerson->active() || ::geteuid() != 0);
         },
         [&] {
             asAPerson.reset();
             return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         WatcherStatus::notPermitted},
        {"moved away, and an empty folder made under its name",
         [&] { return QDir().rename(folder, moved) && QDir().mkdir(folder); },
         [&] { return QDir().rmdir(folder) && QDir().rename(moved, folder); }, WatcherStatus::notFound},
        {"moved away, and a link to another folder put in its place",
         [&] {
             return QDir().rename(folder, moved) && QDir().mkpath(beside(QStringLiteral("Other")))
                    && QFile::link(beside(QStringLiteral("Other")), folder);
         },
         [&] { return QFile::remove(folder) && QDir().rename(moved, folder); }, WatcherStatus::notFound},
    };
    startWithDecidedScreenshots();
    for (const Case& c : cases) {
        if (!c.away()) {
            c.back();
            ADD_FAILURE() << c.name << ": could not be set up";
            continue;
        }
        if (asAPerson && !asAPerson->active()) {
            c.back();
            std::cout << kNotTried << c.name << ": root's permission override could not be dropped\n";
            continue;
        }
        EXPECT_EQ(model->watchFolderProblem(), c.status) << c.name;
        reportAsTheWatcherWould(c.status);
        expectRecordsAsDecided(c.name);
        EXPECT_EQ(model->unavailableItemIDs(), allIDs()) << c.name;
        ASSERT_TRUE(c.back()) << c.name;
        h.monitor->reportStatus(WatcherStatus::watching);
        h.settle();
        expectRecordsAsDecided(c.name);
        EXPECT_TRUE(model->unavailableItemIDs().isEmpty()) << c.name;
    }
}

// Renamed in the file manager while the program was not running: the stored reference leads to
// the new name at the next start, and every record follows with its decision.
TEST_F(AppModelAwayFolderTest, AFolderRenamedWhileClosedKeepsEveryDecision)
{
    auto store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
    store->saveFolder(QUrl::fromLocalFile(folder));
    writeDecidedScreenshots();
    const QString renamed = root + QStringLiteral("/Pictures/Screenshots 2026");
    ASSERT_TRUE(QDir().rename(folder, renamed));

    AppModelDependencies dependencies = h.diskDependencies(scope);
    dependencies.watchFolderStore = store;
    model = &h.make(std::move(dependencies));
    model->start();
    h.settle();

    EXPECT_EQ(model->watchFolderURL(), QUrl::fromLocalFile(renamed));
    EXPECT_EQ(model->watcherStatus(), WatcherStatus::watching);
    ASSERT_EQ(model->items().size(), decided.size());
    for (std::size_t i = 0; i < decided.size(); ++i) {
        const ScreenshotItem& now = model->items()[i];
        EXPECT_EQ(now.id, decided[i].id);
        EXPECT_EQ(now.url, QUrl::fromLocalFile(renamed + QLatin1Char('/') + decided[i].url.fileName()));
        EXPECT_EQ(now.state, decided[i].state) << decided[i].url.fileName().toStdString();
        EXPECT_EQ(now.expiresAt, decided[i].expiresAt);
    }
    EXPECT_TRUE(model->unavailableItemIDs().isEmpty());
    EXPECT_EQ(h.dependencies().recordStore->load().items, model->items());

    // Its time up, the Temporary screenshot goes from the folder under its new name.
    h.loop.advance(std::chrono::seconds(61));
    h.settle();
    ASSERT_EQ(h.fileOperations->calls.size(), 1u);
    EXPECT_EQ(h.fileOperations->calls.front().url, QUrl::fromLocalFile(renamed + QStringLiteral("/temporary.png")));
    EXPECT_EQ(model->items().size(), 2u);
}

TEST_F(AppModelAwayFolderTest, AScreenshotMovedIntoASubfolderIsFollowed)
{
    startWithDecidedScreenshots();
    ASSERT_TRUE(QDir().mkpath(in(QStringLiteral("2026/December"))));
    ASSERT_TRUE(QFile::rename(in(QStringLiteral("pending.png")), in(QStringLiteral("2026/December/pending.png"))));
    ASSERT_TRUE(QFile::rename(in(QStringLiteral("saved.png")), in(QStringLiteral("2026/saved.png"))));
    h.monitor->reportRemoval({shot(QStringLiteral("pending.png")), shot(QStringLiteral("saved.png"))});
    h.settle();

    ASSERT_EQ(model->items().size(), 3u);
    EXPECT_EQ(model->items()[1].url, shot(QStringLiteral("2026/saved.png")));
    EXPECT_EQ(model->items()[1].imageDescription, QStringLiteral("A receipt"));
    // Still inside the watched folder, so still waiting for the person's decision.
    EXPECT_EQ(model->items()[2].url, shot(QStringLiteral("2026/December/pending.png")));
    EXPECT_EQ(model->items()[2].state, State::pending);
    EXPECT_TRUE(model->unavailableItemIDs().isEmpty());
}

// The disk comes back on another device node (another loop device here, another USB port on a
// desk), or a stick on the node it had: it is the same disk, watched again at once, and its
// Temporary screenshot goes on time. On FAT the files are numbered anew at every mount, and through
// exfat-fuse too; ntfs-3g passes NTFS's own numbers.
template <class Volume>
void expectEveryRecordKeptWhenTheDiskComesBack(const char* kind, const std::function<QString(Volume&)>& comeBack)
{
    SCOPED_TRACE(kind);
    Volume volume;
    if (!volume.mounted()) {
        std::cout << kNotTried << kind << ": " << volume.refusal().toStdString() << "\n";
        return;
    }
    ModelHarness h;
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    auto scope = std::make_shared<LiveSecurityScopeAccess>();
    h.watchFolderStore->folder = QUrl::fromLocalFile(volume.path());
    std::vector<ScreenshotItem> records;
    const std::pair<const char*, State> made[] = {{"temporary.png", State::temporary}, {"saved.png", State::permanent}};
    unsigned number = 1;
    for (const auto& [name, state] : made) {
        const QUrl url = QUrl::fromLocalFile(volume.path(QString::fromLatin1(name)));
        records.push_back(decidedScreenshot(number++, url, state, *scope, h.clock.now()).build());
    }
    h.records.writeRecords(records);
    AppModel& model = h.make(h.diskDependencies(scope));
    model.start();
    h.settle();
    ASSERT_EQ(model.watcherStatus(), WatcherStatus::watching);
    ASSERT_EQ(model.items().size(), 2u);

    const QString back = comeBack(volume);
    ASSERT_TRUE(back.isEmpty()) << back.toStdString();
    // Looked at in another order than they were made: a server that numbers its files as it
    // meets them gives each another number than before.
    (void)FileIdentity::fromUrl(records[1].url);
    EXPECT_EQ(model.watchFolderProblem(), std::nullopt);
    h.monitor->reportStatus(WatcherStatus::watching);
    h.settle();
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items()[0].state, State::temporary);
    EXPECT_EQ(model.items()[1].state, State::permanent);
    EXPECT_TRUE(model.unavailableItemIDs().isEmpty());

    h.loop.advance(std::chrono::seconds(61));
    h.settle();
    ASSERT_EQ(h.fileOperations->calls.size(), 1u);
    EXPECT_EQ(h.fileOperations->calls.front().url, records[0].url);
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items().front().id, records[1].id);
}

template <class Volume>
void expectEveryRecordKeptOnAnotherLoopDevice(const char* kind)
{
    expectEveryRecordKeptWhenTheDiskComesBack<Volume>(kind, [](Volume& volume) { return volume.moveToAnotherLoopDevice(); });
}

TEST(AppModelAwayFolderOnDisk, TheSameDiskOnAnotherDeviceNodeKeepsEveryRecord)
{
    expectEveryRecordKeptOnAnotherLoopDevice<testing::FatVolume>("FAT");
    expectEveryRecordKeptOnAnotherLoopDevice<testing::LoopVolume>("ext4");
    expectEveryRecordKeptOnAnotherLoopDevice<testing::ExfatFuseStick>("exFAT through FUSE");
    expectEveryRecordKeptOnAnotherLoopDevice<testing::NtfsFuseStick>("NTFS through FUSE");
}

// Pulled and plugged in again where it was: the person's own unchanged screenshots are still
// theirs, however the server numbers them this time.
TEST(AppModelAwayFolderOnDisk, AStickPluggedInAgainOnItsNodeKeepsEveryRecord)
{
    const auto again = [](testing::FuseStickVolume& stick) {
        const QString pulled = stick.pull();
        return pulled.isEmpty() ? stick.plugBackIn() : pulled;
    };
    expectEveryRecordKeptWhenTheDiskComesBack<testing::ExfatFuseStick>("exFAT through FUSE", again);
    expectEveryRecordKeptWhenTheDiskComesBack<testing::NtfsFuseStick>("NTFS through FUSE", again);
}

// Another stick with copies of the same screenshots (same names, bytes and times) comes up on the
// node the first had: none of its files is a record's, and none goes to the Trash.
template <class Volume>
void expectAnotherStickOnTheSameNodeTakesNothing(const char* kind)
{
    SCOPED_TRACE(kind);
    Volume volume;
    if (!volume.mounted()) {
        std::cout << kNotTried << kind << ": " << volume.refusal().toStdString() << "\n";
        return;
    }
    ModelHarness h;
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    auto scope = std::make_shared<LiveSecurityScopeAccess>();
    h.watchFolderStore->folder = QUrl::fromLocalFile(volume.path());
    const std::pair<const char*, State> made[] = {{"temporary.png", State::temporary}, {"saved.png", State::permanent}};
    std::vector<ScreenshotItem> records;
    QHash<QString, QDateTime> times;
    unsigned number = 1;
    for (const auto& [name, state] : made) {
        const QString path = volume.path(QString::fromLatin1(name));
        records.push_back(decidedScreenshot(number++, QUrl::fromLocalFile(path), state, *scope, h.clock.now()).build());
        times.insert(QString::fromLatin1(name), QFileInfo(path).lastModified());
    }
    h.records.writeRecords(records);
    AppModel& model = h.make(h.diskDependencies(scope));
    model.start();
    h.settle();
    ASSERT_EQ(model.watcherStatus(), WatcherStatus::watching);

    const QString other = volume.plugInAnotherStickOnTheSameNode();
    if (!other.isEmpty()) {
        std::cout << kNotTried << kind << ": " << other.toStdString() << "\n";
        return;
    }
    for (const ScreenshotItem& record : records) {
        const QString path = record.url.toLocalFile();
        writeAll(path, QByteArray("png bytes of ") + record.url.fileName().toLatin1());
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.setFileTime(times.value(record.url.fileName()), QFileDevice::FileModificationTime));
    }
    const auto problem = model.watchFolderProblem();
    EXPECT_EQ(problem, WatcherStatus::volumeNotConnected);
    std::vector<QUrl> urls;
    for (const ScreenshotItem& record : records)
        urls.push_back(record.url);
    h.monitor->reportRemoval(urls);
    h.monitor->reportStatus(problem.value_or(WatcherStatus::watching));
    h.settle();
    for (int turn = 0; turn < 3; ++turn) {
        h.loop.advance(std::chrono::seconds(61));
        h.settle();
    }
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items()[0].state, State::temporary) << "not taken for the record's own file";
    EXPECT_EQ(model.items()[1].state, State::permanent);
    EXPECT_TRUE(h.fileOperations->calls.empty()) << "the other stick's files stay where they are";
}

TEST(AppModelAwayFolderOnDisk, AnotherStickOnTheSameNodeTakesNothing)
{
    expectAnotherStickOnTheSameNodeTakesNothing<testing::ExfatFuseStick>("exFAT through FUSE");
    expectAnotherStickOnTheSameNodeTakesNothing<testing::NtfsFuseStick>("NTFS through FUSE");
}

// On the stick, the watched folder is renamed and the screenshot tool makes an empty one under the
// old name (then the stick is plugged in again, so a server that numbers files as it meets them
// gives the new folder the old one's number). Where the volume tells the folders apart by their
// numbers or birth times, no record is removed. Where it records neither (`toldApart` false), the
// folder at the path is the watched one once the stick is back, and the records of the files
// missing from it end. No file is touched but by a Temporary screenshot's own expiry.
template <class Volume>
void expectAFolderMadeAgainOnTheStickTakesNoRecord(const char* kind, bool toldApart)
{
    SCOPED_TRACE(kind);
    Volume volume;
    if (!volume.mounted()) {
        std::cout << kNotTried << kind << ": " << volume.refusal().toStdString() << "\n";
        return;
    }
    const QString folder = volume.path(QStringLiteral("Screenshots"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ModelHarness h;
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    auto scope = std::make_shared<LiveSecurityScopeAccess>();
    auto store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
    store->saveFolder(QUrl::fromLocalFile(folder));
    const std::pair<const char*, State> made[] = {{"temporary.png", State::temporary}, {"saved.png", State::permanent}};
    std::vector<ScreenshotItem> records;
    unsigned number = 1;
    for (const auto& [name, state] : made) {
        const QUrl url = QUrl::fromLocalFile(folder + QLatin1Char('/') + QString::fromLatin1(name));
        records.push_back(decidedScreenshot(number++, url, state, *scope, h.clock.now()).build());
    }
    h.records.writeRecords(records);
    AppModelDependencies dependencies = h.diskDependencies(scope);
    dependencies.watchFolderStore = store;
    AppModel& model = h.make(std::move(dependencies));
    model.start();
    h.settle();
    ASSERT_EQ(model.watcherStatus(), WatcherStatus::watching);

    ASSERT_TRUE(QDir().rename(folder, volume.path(QStringLiteral("Screenshots old"))));
    ASSERT_TRUE(QDir().mkdir(folder));
    if constexpr (requires { volume.pull(); }) {
        const QString pulled = volume.pull();
        ASSERT_TRUE(pulled.isEmpty()) << pulled.toStdString();
        const QString back = volume.plugBackIn();
        ASSERT_TRUE(back.isEmpty()) << back.toStdString();
    }
    const auto problem = model.watchFolderProblem();
    std::vector<QUrl> urls;
    for (const ScreenshotItem& record : records)
        urls.push_back(record.url);
    h.monitor->reportRemoval(urls);
    h.monitor->reportStatus(problem.value_or(WatcherStatus::watching));
    h.settle();
    for (int turn = 0; turn < 3; ++turn) {
        h.loop.advance(std::chrono::seconds(61));
        h.settle();
    }
    // Either the records wait, unavailable, or they followed the renamed folder (where its number
    // finds it), and the Temporary one went on time with its own file; nothing is taken from the
    // folder made again.
    const auto find = [&](const QUuid& id) -> const ScreenshotItem* {
        for (const ScreenshotItem& item : model.items()) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    };
    if (!toldApart) {
        EXPECT_TRUE(model.items().empty());
        EXPECT_TRUE(h.fileOperations->calls.empty());
        for (const char* name : {"temporary.png", "saved.png"})
            EXPECT_TRUE(QFileInfo::exists(volume.path(QStringLiteral("Screenshots old/") + QLatin1String(name)))) << name;
        return;
    }
    const ScreenshotItem* saved = find(records[1].id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->state, State::permanent);
    const bool followed = saved->url != records[1].url;
    if (followed) {
        ASSERT_EQ(h.fileOperations->calls.size(), 1u);
        EXPECT_EQ(h.fileOperations->calls.front().url,
                  QUrl::fromLocalFile(volume.path(QStringLiteral("Screenshots old/temporary.png"))));
        EXPECT_FALSE(find(records[0].id));
    } else {
        EXPECT_TRUE(h.fileOperations->calls.empty());
        ASSERT_TRUE(find(records[0].id));
        EXPECT_EQ(find(records[0].id)->state, State::temporary);
        EXPECT_EQ(model.unavailableItemIDs().size(), 2);
    }
}

TEST(AppModelAwayFolderOnDisk, AFolderMadeAgainOnTheStickTakesNoRecord)
{
    expectAFolderMadeAgainOnTheStickTakesNoRecord<testing::FatVolume>("FAT", true);
    expectAFolderMadeAgainOnTheStickTakesNoRecord<testing::ExfatFuseStick>("exFAT through FUSE", false);
    expectAFolderMadeAgainOnTheStickTakesNoRecord<testing::NtfsFuseStick>("NTFS through FUSE", true);
}

} // namespace
} // namespace quillfern
