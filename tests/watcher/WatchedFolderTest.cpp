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

namespace quillfern {
namespace {

using testing::ScopedMount;
using testing::WithoutFileAccessOverride;

TEST(WatchedFolderTest, EachWayOfBeingAwayHasItsStatus)
{
    const FolderIdentity chosen{QStringLiteral("disk"), 7};
    const auto look = [](std::optional<FolderIdentity> identity, bool searchable, int error = 0,
                         std::optional<QString> above = std::nullopt) {
        return FolderLook{std::move(identity), searchable, error, std::move(above)};
    };
    struct Case {
        const char* name;
        FolderLook look;
        std::optional<FolderIdentity> expected;
        bool volumeMounted;
        std::optional<WatcherStatus> problem;
    };
    const std::optional<WatcherStatus> none;
    const Case cases[] = {
        {"the chosen folder", look(chosen, true), chosen, true, none},
        {"any folder, when nothing is known of the chosen one", look(FolderIdentity{QStringLiteral("x"), 1}, true),
         std::nullopt, true, none},
        {"an empty mount point: another volume", look(FolderIdentity{QStringLiteral("root"), 7}, true), chosen, true,
         WatcherStatus::volumeNotConnected},
        {"a folder made under the old name: same volume, another inode",
         look(FolderIdentity{QStringLiteral("disk"), 8}, true), chosen, true, WatcherStatus::notFound},
        {"the chosen folder, but it cannot be searched", look(chosen, false), chosen, true, WatcherStatus::notFound},
        {"nothing there, the folder above on another volume: its disk is gone",
         look(std::nullopt, false, ENOENT, QStringLiteral("root")), chosen, true, WatcherStatus::volumeNotConnected},
        {"nothing there, the folder above on its volume: moved away",
         look(std::nullopt, false, ENOENT, QStringLiteral("disk")), chosen, true, WatcherStatus::notFound},
        {"nothing there, nothing known: the mount table decides", look(std::nullopt, false, ENOENT), std::nullopt, false,
         WatcherStatus::volumeNotConnected},
        {"a file where the folder was", look(std::nullopt, false, ENOTDIR, QStringLiteral("disk")), chosen, true,
         WatcherStatus::notFound},
        {"a path refused", look(std::nullopt, false, EACCES), chosen, true, WatcherStatus::notFound},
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
        EXPECT_EQ(folderProblem(c.look, c.expected, [&] { return c.volumeMounted; }), c.problem) << c.name;
        EXPECT_EQ(isTheWatchedFolder(c.look, c.expected), !c.problem.has_value()) << c.name;
    }
}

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

class FolderLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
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

    ASSERT_TRUE(QFile::link(path(QStringLiteral("Shots")), path(QStringLiteral("Link"))));
    EXPECT_EQ(FolderLook::at(path(QStringLiteral("Link"))).identity, first.identity);

    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Shots"), QStringLiteral("Renamed")));
    EXPECT_EQ(FolderLook::at(path(QStringLiteral("Renamed"))).identity, first.identity);

    const FolderLook gone = FolderLook::at(path(QStringLiteral("Shots")));
    EXPECT_FALSE(gone.identity);
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_EQ(gone.volumeAbove, first.identity->volume);

    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
    const FolderLook remade = FolderLook::at(path(QStringLiteral("Shots")));
    ASSERT_TRUE(remade.identity);
    EXPECT_NE(remade.identity, first.identity);
    EXPECT_EQ(folderProblem(remade, first.identity, {}), WatcherStatus::notFound);
}

TEST_F(FolderLookTest, AFolderThatCanBeListedButNotSearchedIsNotReachable)
{
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
    const QString shots = path(QStringLiteral("Shots"));
    ASSERT_TRUE(QFile::setPermissions(shots, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const WithoutFileAccessOverride asAPerson;
    if (!asAPerson.active() && ::geteuid() == 0) {
        QFile::setPermissions(shots, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "root's permission override could not be dropped here";
    }
    const FolderLook look = FolderLook::at(shots);
    ASSERT_TRUE(look.identity);
    EXPECT_FALSE(look.searchable);
    EXPECT_EQ(folderProblem(look, look.identity, {}), WatcherStatus::notFound);
    QFile::setPermissions(shots, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FolderLookTest, AnEmptyMountPointIsAnotherVolume)
{
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Disk")));
    const QString disk = path(QStringLiteral("Disk"));
    ScopedMount mount = ScopedMount::tmpfs(disk);
    if (!mount.mounted())
        GTEST_SKIP() << "mounting a tmpfs was refused: " << mount.error().toStdString();
    ASSERT_TRUE(QDir(disk).mkdir(QStringLiteral("Screenshots")));
    const FolderLook mounted = FolderLook::at(disk);
    const FolderLook inside = FolderLook::at(disk + QStringLiteral("/Screenshots"));
    ASSERT_TRUE(mounted.identity);
    ASSERT_TRUE(inside.identity);

    mount.unmount();
    // The mount point itself: a folder, but of the volume above.
    EXPECT_EQ(folderProblem(FolderLook::at(disk), mounted.identity, {}), WatcherStatus::volumeNotConnected);
    // A folder on the volume: nothing at its path, and the nearest folder above is elsewhere.
    EXPECT_EQ(folderProblem(FolderLook::at(disk + QStringLiteral("/Screenshots")), inside.identity, {}),
              WatcherStatus::volumeNotConnected);
}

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
    snapshot.known = {shot.fileName()};
    snapshot.isVolumeMounted = &isVolumeMounted;
    snapshot.expectedIdentity = FolderLook::at(disk).identity;
    snapshot.lookAtFolder = &FolderLook::at;
    const ScreenshotInboxMonitor::ScanResult plugged = ScreenshotInboxMonitor::scan(snapshot);
    EXPECT_TRUE(plugged.observations);
    EXPECT_TRUE(plugged.removed.empty());

    mount.unmount();
    const ScreenshotInboxMonitor::ScanResult unplugged = ScreenshotInboxMonitor::scan(snapshot);
    EXPECT_FALSE(unplugged.observations);
    EXPECT_EQ(unplugged.unavailable, WatcherStatus::volumeNotConnected);
    EXPECT_TRUE(unplugged.removed.empty());
}

} // namespace
} // namespace quillfern
