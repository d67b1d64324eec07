/*
 * Tests the watcher's file probes: parsing a kernel mountinfo table into mount points, finding the
 * mount point nearest a path, deciding whether a volume is mounted, recognising Trash paths,
 * resolving paths through symbolic links, and the Trash check alone and inside a batch. The first
 * three tests work on the fixed table below and a reachability lambda, so they do not depend on
 * the machine's own mounts. The last three work on real temporary folders.
 */
#include "watcher/FileProbes.h"

#include "support/FileContents.h"
#include "support/ServicesTemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace quillfern {
namespace {

// Mount points as the kernel lists them, including an escaped space and nested mounts.
const QByteArray kMountinfo = R"(22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw
23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw
24 22 0:22 / /run rw,nosuid,nodev shared:5 - tmpfs tmpfs rw,mode=755
25 22 8:17 / /home rw,relatime shared:2 - ext4 /dev/sdb1 rw
40 22 8:33 / /media/anna/Photo\040Disk rw,nosuid shared:40 - vfat /dev/sdc1 rw
41 24 8:49 / /run/media/anna/Backup rw,nosuid shared:41 - ext4 /dev/sdd1 rw
42 22 8:65 / /mnt/a rw shared:42 - ext4 /dev/sde1 rw
43 42 8:81 / /mnt/a/b rw shared:43 - ext4 /dev/sdf1 rw
44 22 8:97 / /mnt/a/b rw shared:44 - ext4 /dev/sdg1 rw
garbage line
)";

TEST(MountPoints, ParsesMountPointsAndUndoesEscapes)
{
    const MountPoints table = MountPoints::parse(kMountinfo);
    // The list follows the table's line order. The garbage line adds nothing, and /mnt/a/b appears
    // twice because the two mounts on it are both kept.
    const std::vector<QString> expected = {"/", "/proc", "/run", "/home", "/media/anna/Photo Disk",
                                           "/run/media/anna/Backup", "/mnt/a", "/mnt/a/b", "/mnt/a/b"};
    EXPECT_EQ(table.mountPoints(), expected);

    // A match is by whole path components, not string prefix. "/homeless" starts with "/home" but
    // lies under /, and "/mnt/a/bc" lies under /mnt/a rather than /mnt/a/b.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/home/anna/Pictures", "/home"},
        {"/homeless", "/"},
        {"/media/anna/Photo Disk/Shots", "/media/anna/Photo Disk"},
        {"/mnt/a/bc", "/mnt/a"},
        {"/mnt/a/b/c", "/mnt/a/b"},
        {"/", "/"},
    };
    for (const auto& [path, mount] : cases)
        EXPECT_EQ(table.mountPointContaining(path), mount) << path.toStdString();
    // A table with no entries gives no mount point for any path, not even "/".
    EXPECT_FALSE(MountPoints().mountPointContaining("/home"));
}

TEST(FileProbes, VolumeMountedFollowsTheNearestMountPoint)
{
    const MountPoints table = MountPoints::parse(kMountinfo);
    // /mnt/a is absent here, so any path whose nearest mount point is /mnt/a comes out false.
    std::set<QString> reachable = {"/", "/home", "/media/anna/Photo Disk", "/run/media/anna/Backup", "/mnt/a/b", "/run"};
    std::vector<QString> asked;
    const auto isReachable = [&](const QString& path) {
        asked.push_back(path);
        return reachable.count(path) > 0;
    };
    // Traces: "/run/user/1000/doc" is nearest to /run, which is reachable, so true.
    // "/mnt/a/../a/b/./Shots" normalises to /mnt/a/b/Shots, nearest /mnt/a/b, so true.
    // "/media/anna/Gone" is only under /, so false even though / is reachable.
    const std::vector<std::pair<QString, bool>> cases = {
        {"/home/anna/Pictures/Screenshots", true},
        {"/media/anna/Photo Disk/Shots", true},
        // Unplugged: the path lies under /media/<user>/<name> but only / contains it.
        {"/media/anna/Gone/Shots", false},
        {"/media/anna/Gone", false},
        // /run is its own mount; the volume folder below it still needs its own mount point.
        {"/run/media/anna/Backup/Shots", true},
        {"/run/media/anna/Gone/Shots", false},
        {"/run/user/1000/doc", true},
        {"/mnt/a/b/Shots", true},
        // Judged by /mnt/a, which is not reachable here.
        {"/mnt/a/Shots", false},
        {"/mnt/a/../a/b/./Shots", true},
        {"relative/Shots", false},
        {"", false},
    };
    for (const auto& [path, mounted] : cases)
        EXPECT_EQ(isVolumeMountedPath(path, table, isReachable), mounted) << path.toStdString();
    // With an empty table no mount point is found, so the answer is false even though the lambda
    // would call "/home" reachable.
    EXPECT_FALSE(isVolumeMountedPath("/home/x", MountPoints(), isReachable));
}

TEST(FileProbes, TrashPathsOfHomeAndVolumes)
{
    const MountPoints table = MountPoints::parse(kMountinfo);
    // The home Trash is taken as this folder plus "/Trash/files"; only paths at or below "files"
    // count.
    const QString dataHome = "/home/anna/.local/share";
    // A volume Trash is either ".Trash-<digits>/files" or ".Trash/<digits>/files" at the top of a
    // mount; a non-numeric suffix ("-abc", "/x") does not count, and neither does the Trash folder
    // above "files".
    const std::vector<std::pair<QString, bool>> cases = {
        {"/home/anna/.local/share/Trash/files/Shot.png", true},
        {"/home/anna/.local/share/Trash/files", true},
        {"/home/anna/.local/share/Trash", false},
        {"/home/anna/.local/share/Trashcan/x.png", false},
        {"/home/anna/Desktop/Shot.png", false},
        {"/media/anna/Photo Disk/.Trash-1000/files/Shot.png", true},
        {"/media/anna/Photo Disk/.Trash-1000", false},
        {"/media/anna/Photo Disk/.Trash-abc/files/Shot.png", false},
        {"/media/anna/Photo Disk/.Trash/1000/files/Shot.png", true},
        {"/media/anna/Photo Disk/.Trash/1000", false},
        {"/media/anna/Photo Disk/.Trash/x/files", false},
        {"/.Trash-0/files/a.png", true},
        // .Trash-<uid> counts only at the top of a mount.
        {"/media/anna/Photo Disk/Shots/.Trash-1000/files/a.png", false},
    };
    for (const auto& [path, inTrash] : cases)
        EXPECT_EQ(isTrashPath(path, dataHome, table), inTrash) << path.toStdString();
    // Without a data home and with no mounts, even a path shaped like the home Trash is not in a
    // Trash.
    EXPECT_FALSE(isTrashPath("/home/anna/.local/share/Trash/files/a", std::nullopt, MountPoints()));
}

TEST(FileProbes, ResolvedPathFollowsLinksEvenForMissingItems)
{
    QTemporaryDir dir;
    const QString real = QDir(dir.path()).filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = QDir(dir.path()).filePath("link");
    ASSERT_TRUE(QFile::link(real, link));
    // The temporary folder is resolved too, so the comparisons still hold when it lies behind a
    // link itself.
    const QString base = resolvedPath(dir.path());
    EXPECT_EQ(resolvedPath(link), base + "/real");
    // The existing part resolves through the link; the missing tail is appended as written.
    EXPECT_EQ(resolvedPath(link + "/missing/deeper.png"), base + "/real/missing/deeper.png");
    // "/../real/./x" collapses to "/real/x" after the link is followed.
    EXPECT_EQ(resolvedPath(link + "/../real/./x"), base + "/real/x");
}

// A reconciliation run checks every record's path inside one batch; each answer must be the one
// the path gets alone, whether its folder, its own name or nothing at all leads into the Trash.
TEST(FileProbes, TrashChecksInABatchAnswerAsEachAlone)
{
    const ServicesTemporaryHome home;
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    ASSERT_TRUE(trash.startsWith(home.path()));
    const QString shots = home.path() + "/Shots";
    ASSERT_TRUE(QDir().mkpath(trash) && QDir().mkpath(shots));
    writeAll(shots + "/kept.png", "pixels");
    writeAll(trash + "/thrown.png", "pixels");
    const QString folderLink = home.path() + "/ToTrash";
    ASSERT_TRUE(QFile::link(trash, folderLink));
    // Names that are links themselves: into the Trash from a plain folder, and out of it.
    ASSERT_TRUE(QFile::link(trash + "/thrown.png", shots + "/into.png"));
    ASSERT_TRUE(QFile::link(shots + "/kept.png", trash + "/out.png"));

    const std::vector<std::pair<QString, bool>> cases = {
        {shots + "/kept.png", false},
        {shots + "/missing.png", false},
        {trash + "/thrown.png", true},
        {folderLink + "/thrown.png", true},
        {folderLink + "/missing.png", true},
        {shots + "/../ToTrash/thrown.png", true},
        {shots + "/into.png", true},
        {trash + "/out.png", false},
    };
    // Each path is first checked alone; these answers are the baseline the batched checks must
    // match.
    for (const auto& [path, inTrash] : cases)
        ASSERT_EQ(isInTrash(QUrl::fromLocalFile(path)), inTrash) << "alone: " << path.toStdString();
    {
        // The batch lasts until the closing brace of this block; whatever it resolved is dropped
        // there.
        const TrashCheckBatch batch;
        // Twice over: the second round finds every folder resolved already.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [path, inTrash] : cases)
                EXPECT_EQ(isInTrash(QUrl::fromLocalFile(path)), inTrash) << "in a batch: " << path.toStdString();
        }
    }

    // What a batch resolved ends with it: the next sees the link as it is now.
    ASSERT_TRUE(QFile::remove(folderLink) && QFile::link(shots, folderLink));
    // folderLink now points at Shots, where thrown.png does not exist, so a fresh batch must
    // answer false instead of reusing the old Trash target.
    const TrashCheckBatch next;
    EXPECT_FALSE(isInTrash(QUrl::fromLocalFile(folderLink + "/thrown.png")));
}

TEST(FileProbes, ReachableFolders)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("file.png");
    // Opening for writing creates the file empty; it is enough for the non-folder case.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(isFolderReachable(QUrl::fromLocalFile(dir.path())));
    EXPECT_FALSE(isFolderReachable(QUrl::fromLocalFile(file)));
    EXPECT_FALSE(isFolderReachable(QUrl::fromLocalFile(dir.path() + "/missing")));
    EXPECT_FALSE(isFolderReachable(QUrl("https://example.com/folder")));
    EXPECT_TRUE(isVolumeMounted(QUrl::fromLocalFile(dir.path())));
    EXPECT_FALSE(isVolumeMounted(QUrl("https://example.com/folder")));
    // Both a local file and a non-file URL give false from all three probes.
    for (const QUrl& url : {QUrl::fromLocalFile(file), QUrl("https://example.com/a.png")}) {
        EXPECT_FALSE(isDatalessFile(url));
        EXPECT_FALSE(isUbiquitousItem(url));
        EXPECT_FALSE(startDownloadingItem(url));
    }
}

} // namespace
} // namespace quillfern
