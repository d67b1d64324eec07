// Telling the watched folder from whatever else is at its path: the rules as a table, and the live
// look on real folders and a real mount point.

#include "platform/FolderLook.h"
#include "support/ScopedMount.h"
#include "support/WithoutFileAccessOverride.h"
#include "watcher/FileProbes.h"
#include "watcher/ScreenshotInboxMonitor.h"
#include "watcher/WatchedFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

using testing::ScopedMount;
using testing::WithoutFileAccessOverride;

// Runs each row through folderProblem and isTheWatchedFolder, so the two must agree: a look is the
// watched folder exactly when folderProblem finds no problem. The chosen folder is number 7 on
// volume "disk", and the rows vary what sits at the path.
TEST(WatchedFolderTest, EachWayOfBeingAwayHasItsStatus)
{
    const FolderIdentity chosen{QStringLiteral("disk"), 7};
    // The parameters come in a different order from the aggregate's fields: error and the volume
    // above follow searchable here, while throughLink is third in FolderLook, so look(id, false,
    // ENOENT, "disk") leaves throughLink false.
    const auto look = [](std::optional<FolderIdentity> identity, bool searchable, int error = 0,
                         std::optional<QString> above = std::nullopt, bool throughLink = false) {
        return FolderLook{std::move(identity), searchable, throughLink, error, std::move(above)};
    };
    // A searchable folder reached through a symbolic link, with no error and no volume above
    // recorded.
    const auto linkTo = [](FolderIdentity identity) { return FolderLook{std::move(identity), true, true, 0, {}}; };
    struct Case {
        const char* name;
        FolderLook look;
        // expected is the identity stored for the chosen folder, or nullopt when nothing is known
        // of it; volumeMounted is what the mount-table callback answers; a problem of nullopt
        // means the look is the watched folder.
        std::optional<FolderIdentity> expected;
        bool volumeMounted;
        std::optional<WatcherStatus> problem;
    };
    // The empty status, named so the table reads.
    const std::optional<WatcherStatus> none;
    // The same number on a different volume reads as the disk being away, and another number on
    // the same volume as not found. An identity mismatch outranks a folder that cannot be
    // searched, and a link to another volume is not found rather than away. With nothing at the
    // path, the volume of the folder above decides; with nothing known, the mount table does.
    // ESTALE and EIO count as the volume being away, and EACCES as not permitted. Where both keys
    // carry a uuid part it decides, and a stored key without one still matches a key ending in the
    // same device part.
    const Case cases[] = {
        {"the chosen folder", look(chosen, true), chosen, true, none},
        {"any folder, when nothing is known of the chosen one", look(FolderIdentity{QStringLiteral("x"), 1}, true),
         std::nullopt, true, none},
        {"an empty mount point: another volume", look(FolderIdentity{QStringLiteral("root"), 7}, true), chosen, true,
         WatcherStatus::volumeNotConnected},
        {"a folder made under the old name: same volume, another inode",
         look(FolderIdentity{QStringLiteral("disk"), 8}, true), chosen, true, WatcherStatus::notFound},
        {"the chosen folder, but it cannot be searched", look(chosen, false), chosen, true, WatcherStatus::notPermitted},
        {"a folder that cannot be searched, nothing known", look(FolderIdentity{QStringLiteral("x"), 1}, false),
         std::nullopt, true, WatcherStatus::notPermitted},
        {"another folder that cannot be searched", look(FolderIdentity{QStringLiteral("disk"), 8}, false), chosen, true,
         WatcherStatus::notFound},
        {"a link to a folder on another volume", linkTo(FolderIdentity{QStringLiteral("stick"), 3}), chosen, true,
         WatcherStatus::notFound},
        {"a link to the chosen folder", linkTo(chosen), chosen, true, none},
        {"nothing there, the folder above on another volume: its disk is gone",
         look(std::nullopt, false, ENOENT, QStringLiteral("root")), chosen, true, WatcherStatus::volumeNotConnected},
        {"nothing there, the folder above on its volume: moved away",
         look(std::nullopt, false, ENOENT, QStringLiteral("disk")), chosen, true, WatcherStatus::notFound},
        {"nothing there, nothing known: the mount table decides", look(std::nullopt, false, ENOENT), std::nullopt, false,
         WatcherStatus::volumeNotConnected},
        {"a file where the folder was", look(std::nullopt, false, ENOTDIR, QStringLiteral("disk")), chosen, true,
         WatcherStatus::notFound},
        {"a path refused", look(std::nullopt, false, EACCES), chosen, true, WatcherStatus::notPermitted},
        {"a network volume gone stale", look(std::nullopt, false, ESTALE), chosen, true,
         WatcherStatus::volumeNotConnected},
        {"an input/output error", look(std::nullopt, false, EIO), chosen, true, WatcherStatus::volumeNotConnected},
        {"the chosen folder, read with a lasting key where an older one was stored",
         look(FolderIdentity{QStringLiteral("uuid:AB12;disk"), 7}, true), chosen, true, none},
        {"the chosen disk back on another device node",
         look(FolderIdentity{QStringLiteral("uuid:AB12;disk2"), 7}, true), FolderIdentity{QStringLiteral("uuid:AB12;disk"), 7},
         true, none},
        {"another disk that was given the chosen one's device",
         look(FolderIdentity{QStringLiteral("uuid:CD34;disk"), 7}, true), FolderIdentity{QStringLiteral("uuid:AB12;disk"), 7},
         true, WatcherStatus::volumeNotConnected},
    };
    for (const Case& c : cases) {
        // The callback only answers the row's volumeMounted.
        EXPECT_EQ(folderProblem(c.look, c.expected, [&] { return c.volumeMounted; }), c.problem) << c.name;
        EXPECT_EQ(isTheWatchedFolder(c.look, c.expected), !c.problem.has_value()) << c.name;
    }
}

// On a stick that numbers its files anew at every mount the folder's number says nothing; its
// birth time, where the volume records one, tells a folder made again at the path. And a disk
// mounted over the folder chosen hides it: it is not found, the disk being there.
TEST(WatchedFolderTest, AFolderMadeAgainOnAStickAndAFolderUnderADiskAreNotTheFolderChosen)
{
    // The stick's volume key, shared by every row but the last.
    const QString stick = QStringLiteral("uuid:F00D!;dev:8:17");
    // The birth time stored with the chosen folder; the remade folder in the second row is born 60
    // seconds later.
    const Date made = Date::fromUnixSeconds(1'700'000'000.25);
    const FolderIdentity chosen{stick, 2, made};
    struct Case {
        const char* name;
        FolderLook look;
        std::optional<WatcherStatus> problem;
    };
    // A folder on another volume whose look records that it covers the stick; the last row expects
    // notFound, not volumeNotConnected, because the disk it sits on is there.
    FolderLook underADisk{FolderIdentity{QStringLiteral("uuid:D15C;dev:8:33"), 1}, true, false, 0, {}};
    underADisk.coveredVolume = stick;
    // With this key and a stored birth time the folder's number is not compared: number 9 or 5
    // still matches. Only a differing birth time marks a remade folder, and a look that records
    // none is accepted.
    const Case cases[] = {
        {"the chosen folder, numbered anew", FolderLook{FolderIdentity{stick, 9, made}, true, false, 0, {}}, std::nullopt},
        {"a folder made again at the path", FolderLook{FolderIdentity{stick, 2, made.addingSeconds(60)}, true, false, 0, {}},
         WatcherStatus::notFound},
        {"a folder whose birth the volume does not record", FolderLook{FolderIdentity{stick, 5}, true, false, 0, {}},
         std::nullopt},
        {"a disk mounted over the chosen folder", underADisk, WatcherStatus::notFound},
    };
    for (const Case& c : cases) {
        // No mount-table callback is passed; each row is settled by the look and the stored
        // identity alone.
        EXPECT_EQ(folderProblem(c.look, chosen, {}), c.problem) << c.name;
        EXPECT_EQ(isTheWatchedFolder(c.look, chosen), !c.problem.has_value()) << c.name;
    }
}

// madeInAnotherFolder says whether a file was made in a folder other than the one now chosen at
// the path, so that it is not taken to have vanished from the chosen one.
TEST(WatchedFolderTest, AFileMadeInAnotherFolderAtThePathHasNotVanishedFromIt)
{
    const FolderIdentity chosen{QStringLiteral("disk"), 7};
    struct Case {
        const char* name;
        std::optional<FolderIdentity> madeIn;
        std::optional<QString> fileVolume;
        std::optional<FolderIdentity> chosen;
        bool elsewhere;
    };
    // A recorded folder is compared with the chosen identity. With no folder recorded, only the
    // file's volume is compared. With nothing recorded, or nothing known of the chosen folder, the
    // file counts as made in the chosen one.
    const Case cases[] = {
        {"made in the chosen folder", chosen, QStringLiteral("disk"), chosen, false},
        {"made in a folder that moved away before another was chosen at its path",
         FolderIdentity{QStringLiteral("disk"), 8}, QStringLiteral("disk"), chosen, true},
        {"made on a disk that is away", FolderIdentity{QStringLiteral("usb"), 7}, QStringLiteral("usb"), chosen, true},
        {"no folder recorded, the file on another volume", std::nullopt, QStringLiteral("usb"), chosen, true},
        {"no folder recorded, the file on the chosen volume", std::nullopt, QStringLiteral("disk"), chosen, false},
        {"nothing recorded", std::nullopt, std::nullopt, chosen, false},
        {"nothing known of the chosen folder", FolderIdentity{QStringLiteral("usb"), 7}, QStringLiteral("usb"),
         std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(madeInAnotherFolder(c.madeIn, c.fileVolume, c.chosen), c.elsewhere) << c.name;
}

// Gives each test an empty temporary folder that goes away with the fixture.
class FolderLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        // The canonical path resolves any symbolic link in the temporary location, so paths built
        // under root reach the folders without passing through a link.
        root = QDir(temporary.path()).canonicalPath();
    }
    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    QTemporaryDir temporary;
    QString root;
};

TEST_F(FolderLookTest, AFolderKeepsItsIdentityThroughARenameAndALinkButNotThroughARemake)
{
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
    const FolderLook first = FolderLook::at(path(QStringLiteral("Shots")));
    ASSERT_TRUE(first.identity);
    EXPECT_TRUE(first.searchable);

    // A symbolic link to the folder yields the same identity, so the look follows the link.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Shots")), path(QStringLiteral("Link"))));
    EXPECT_EQ(FolderLook::at(path(QStringLiteral("Link"))).identity, first.identity);

    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Shots"), QStringLiteral("Renamed")));
    EXPECT_EQ(FolderLook::at(path(QStringLiteral("Renamed"))).identity, first.identity);

    // With the old name now empty, the look has no identity, fails with ENOENT and finds the
    // folder above on the same volume, which the table reads as moved away.
    const FolderLook gone = FolderLook::at(path(QStringLiteral("Shots")));
    EXPECT_FALSE(gone.identity);
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_EQ(gone.volumeAbove, first.identity->volume);

    // A new folder under the old name is another folder, and the stored identity finds it not
    // found.
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
    const FolderLook remade = FolderLook::at(path(QStringLiteral("Shots")));
    ASSERT_TRUE(remade.identity);
    EXPECT_NE(remade.identity, first.identity);
    EXPECT_EQ(folderProblem(remade, first.identity, {}), WatcherStatus::notFound);
}

// Each mode shuts the process out of listing the folder while it can still be looked at, so the
// identity is read as before but searchable is false.
TEST_F(FolderLookTest, AFolderThatShutsTheProgramOutIsNotPermittedAndAScanSaysSo)
{
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
    const QString shots = path(QStringLiteral("Shots"));
    // chown and chmod take the path in the file system's encoding.
    const QByteArray encoded = QFile::encodeName(shots);
    const FolderLook open = FolderLook::at(shots);
    ASSERT_TRUE(open.identity);
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
    };
    // 0644 lacks the search bit, 0311 the read bit, and 0200 both. The last row gives the folder
    // to another user, so only the zero bits for others apply. Searchable thus needs both read and
    // search.
    const Case cases[] = {
        {"readable, not searchable", 0644, false},
        {"searchable, not readable", 0311, false},
        {"writable only", 0200, false},
        {"the owner's alone, owned by another user", 0700, true},
    };
    // As root, permission checks are bypassed and every mode would still open the folder, so the
    // test skips when that override cannot be dropped.
    const WithoutFileAccessOverride asAPerson;
    if (!asAPerson.active() && ::geteuid() == 0)
        GTEST_SKIP() << "root's permission override could not be dropped here";
    for (const Case& c : cases) {
        // The owner becomes uid 65534 for the last row and the process's own uid for the others,
        // before the mode is set.
        ASSERT_EQ(::chown(encoded.constData(), c.otherOwner ? 65534 : ::geteuid(), ::getegid()), 0) << c.name;
        ASSERT_EQ(::chmod(encoded.constData(), c.mode), 0) << c.name;
        const FolderLook look = FolderLook::at(shots);
        // Reading the identity needs only search permission on root, so it stays the same.
        EXPECT_EQ(look.identity, open.identity) << c.name;
        EXPECT_FALSE(look.searchable) << c.name;
        EXPECT_EQ(folderProblem(look, open.identity, {}), WatcherStatus::notPermitted) << c.name;

        ScreenshotInboxMonitor::Snapshot snapshot;
        snapshot.directory = shots;
        snapshot.full = true;
        // The mount table always says mounted, so only the permissions can make the folder
        // unavailable.
        snapshot.isVolumeMounted = [](const QUrl&) { return true; };
        snapshot.lookAtFolder = &FolderLook::at;
        // Whether nothing is known or the identity is stored, the scan reports notPermitted and
        // gives no observations.
        for (const auto& expected : {std::optional<FolderIdentity>(), open.identity}) {
            snapshot.expectedIdentity = expected;
            const ScreenshotInboxMonitor::ScanResult result = ScreenshotInboxMonitor::scan(snapshot);
            EXPECT_FALSE(result.observations) << c.name;
            EXPECT_EQ(result.unavailable, WatcherStatus::notPermitted) << c.name;
        }
    }
    // Restores ownership and a usable mode so the temporary folder can be removed, then checks
    // that the folder is the watched one again.
    ASSERT_EQ(::chown(encoded.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(encoded.constData(), 0700), 0);
    EXPECT_EQ(folderProblem(FolderLook::at(shots), open.identity, {}), std::nullopt);
}

TEST_F(FolderLookTest, AParentThatCannotBeSearchedShutsTheFolderOut)
{
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Pictures/Shots")));
    const QString pictures = path(QStringLiteral("Pictures"));
    const QString shots = path(QStringLiteral("Pictures/Shots"));
    const FolderLook open = FolderLook::at(shots);
    ASSERT_TRUE(open.identity);
    const WithoutFileAccessOverride asAPerson;
    if (!asAPerson.active() && ::geteuid() == 0)
        GTEST_SKIP() << "root's permission override could not be dropped here";
    // With the search bit gone from Pictures, nothing below it can be looked up, so the look of
    // Shots fails with EACCES.
    ASSERT_EQ(::chmod(QFile::encodeName(pictures).constData(), 0644), 0);
    const FolderLook look = FolderLook::at(shots);
    EXPECT_EQ(look.error, EACCES);
    EXPECT_EQ(folderProblem(look, open.identity, {}), WatcherStatus::notPermitted);
    // Restores the search bit so the tree can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(pictures).constData(), 0755), 0);
}

TEST_F(FolderLookTest, ALinkToAFolderOnAnotherVolumeIsAnotherFolderThatIsThere)
{
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Stick")));
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
    const QString stick = path(QStringLiteral("Stick"));
    const QString shots = path(QStringLiteral("Shots"));
    // Mounting needs privileges; where it is refused, the test skips.
    ScopedMount mount = ScopedMount::tmpfs(stick);
    if (!mount.mounted())
        GTEST_SKIP() << "mounting a tmpfs was refused: " << mount.error().toStdString();
    ASSERT_TRUE(QDir(stick).mkdir(QStringLiteral("Screenshots")));
    // The identity of Shots, taken before it is moved aside.
    const FolderLook chosen = FolderLook::at(shots);
    ASSERT_TRUE(chosen.identity);

    // The chosen folder put aside, a link to a folder on the stick in its place.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Shots"), QStringLiteral("Old Shots")));
    // The link at the old path now leads into the tmpfs.
    ASSERT_TRUE(QFile::link(stick + QStringLiteral("/Screenshots"), shots));
    const FolderLook linked = FolderLook::at(shots);
    ASSERT_TRUE(linked.identity);
    EXPECT_TRUE(linked.throughLink);
    EXPECT_NE(linked.identity->volume, chosen.identity->volume);
    // A link leading to another volume is another folder that is there: notFound rather than
    // volumeNotConnected, though the callback says mounted.
    EXPECT_EQ(folderProblem(linked, chosen.identity, [] { return true; }), WatcherStatus::notFound);

    // Chosen through the link, the folder is followed: the link leads to the folder meant.
    EXPECT_EQ(folderProblem(linked, linked.identity, [] { return true; }), std::nullopt);
}

TEST_F(FolderLookTest, AnEmptyMountPointIsAnotherVolume)
{
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Disk")));
    const QString disk = path(QStringLiteral("Disk"));
    ScopedMount mount = ScopedMount::tmpfs(disk);
    if (!mount.mounted())
        GTEST_SKIP() << "mounting a tmpfs was refused: " << mount.error().toStdString();
    ASSERT_TRUE(QDir(disk).mkdir(QStringLiteral("Screenshots")));
    // Identities of the mount point and of a folder inside it, taken while the tmpfs is mounted.
    const FolderLook mounted = FolderLook::at(disk);
    const FolderLook inside = FolderLook::at(disk + QStringLiteral("/Screenshots"));
    ASSERT_TRUE(mounted.identity);
    ASSERT_TRUE(inside.identity);

    // After unmounting, Disk is an empty folder of the volume root is on.
    mount.unmount();
    // The mount point itself: a folder, but of the volume above.
    EXPECT_EQ(folderProblem(FolderLook::at(disk), mounted.identity, {}), WatcherStatus::volumeNotConnected);
    // A folder on the volume: nothing at its path, and the nearest folder above is elsewhere.
    EXPECT_EQ(folderProblem(FolderLook::at(disk + QStringLiteral("/Screenshots")), inside.identity, {}),
              WatcherStatus::volumeNotConnected);
}

// The known file must not be reported removed when the disk under it is unplugged; the scan
// reports the volume away instead.
TEST_F(FolderLookTest, AScanOfAnUnpluggedMountPointRemovesNothingAndSaysTheDiskIsAway)
{
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Disk")));
    const QString disk = path(QStringLiteral("Disk"));
    ScopedMount mount = ScopedMount::tmpfs(disk);
    if (!mount.mounted())
        GTEST_SKIP() << "mounting a tmpfs was refused: " << mount.error().toStdString();
    QFile shot(disk + QStringLiteral("/Screenshot.png"));
    ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
    shot.write("png");
    shot.close();

    ScreenshotInboxMonitor::Snapshot snapshot;
    snapshot.directory = disk;
    snapshot.full = true;
    // The screenshot is listed as known, so a scan that simply failed to see it would report it
    // removed.
    snapshot.known = {shot.fileName()};
    // The real mount-table check is used here.
    snapshot.isVolumeMounted = &isVolumeMounted;
    // Stored while the tmpfs is mounted, so after unmounting the look of Disk belongs to another
    // volume.
    snapshot.expectedIdentity = FolderLook::at(disk).identity;
    snapshot.lookAtFolder = &FolderLook::at;
    const ScreenshotInboxMonitor::ScanResult plugged = ScreenshotInboxMonitor::scan(snapshot);
    EXPECT_TRUE(plugged.observations);
    EXPECT_TRUE(plugged.removed.empty());

    mount.unmount();
    // The same snapshot, scanned again after unmounting.
    const ScreenshotInboxMonitor::ScanResult unplugged = ScreenshotInboxMonitor::scan(snapshot);
    EXPECT_FALSE(unplugged.observations);
    EXPECT_EQ(unplugged.unavailable, WatcherStatus::volumeNotConnected);
    EXPECT_TRUE(unplugged.removed.empty());
}

} // namespace
} // namespace quillfern
