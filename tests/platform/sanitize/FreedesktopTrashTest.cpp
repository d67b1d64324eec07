#include "platform/FileSystemError.h"
#include "platform/FreedesktopTrash.h"

#include "support/FuseStickVolume.h"
#include "support/FatVolume.h"
#include "support/ScopedMount.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

using namespace quillfern;

namespace {

QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

bool exists(const QByteArray& path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

void writeBytes(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString() << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

QByteArray readBytes(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every .trashinfo below `root`, so that a failure can be shown to leave none behind.
QStringList infoFilesBelow(const QString& root)
{
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A tmpfs mounted for one test and taken away after it; where mounts are refused the test skips.
class ScratchVolume {
public:
    ScratchVolume(const QString& at, const QByteArray& options)
        : path_(bytes(at))
    {
        QDir().mkpath(at);
        if (::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0)
            mounted_ = true;
        else
            refusal_ = std::strerror(errno);
    }
    ~ScratchVolume()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    bool remountReadOnly() const
    {
        return ::mount("tmpfs", path_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
    std::string refusal_;
};

// Fills the volume at `folder` with one file until a write is refused.
void fillSpace(const QByteArray& folder)
{
    const QByteArray filler = folder + "/filler";
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 1 << 20 && ::write(fd, block.constData(), size_t(block.size())) > 0; ++i) {
    }
    ::close(fd);
}

// Uses up the volume's free file numbers.
void fillInodes(const QByteArray& folder)
{
    for (int i = 0; i < 1 << 16; ++i) {
        const QByteArray name = folder + "/inode-" + QByteArray::number(i);
        if (::mkdir(name.constData(), 0700) != 0)
            return;
    }
}

// Where an item ends up, or how it is refused.
enum class Place { homeTrash, sharedVolumeTrash, ownVolumeTrash };
struct Refused {
    bool noTrash;
    int code;
};
using Expected = std::variant<Place, Refused>;

// `fat`, `exfat`: removable drives' file systems, whose mount fixes every mode (0755 for vfat here,
// 0777 for exFAT through FUSE); `homeBound`: the home folder reached through a bind mount of it,
// so that the home Trash lies on another mount.
enum class Volume { home, scratch, scratchReadOnly, scratchWithoutInodes, scratchFull, fat, exfat, homeBound };
enum class Prepared { nothing, stickyShared, sharedNotSticky, ownValid, ownWrongMode, ownOtherOwner, ownSymlink };

struct Case {
    const char* name;
    Volume volume;
    Prepared prepared;
    QByteArray fileName;
    Expected expected;
};

class FreedesktopTrashTest : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir scratch;
    QString home() const { return scratch.path() + QStringLiteral("/home"); }
    QString volume() const { return scratch.path() + QStringLiteral("/volume"); }
    QByteArray homeTrash() const { return bytes(home() + QStringLiteral("/.local/share/Trash")); }

    FreedesktopTrash trash() const
    {
        FreedesktopTrash::Environment environment;
        environment.homeTrash = homeTrash();
        environment.uid = ::getuid();
        environment.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime); };
        return FreedesktopTrash(environment);
    }
};

void prepare(const QByteArray& top, Prepared prepared)
{
    const QByteArray shared = top + "/.Trash";
    const QByteArray own = top + "/.Trash-" + QByteArray::number(::getuid());
    switch (prepared) {
    case Prepared::nothing:
        return;
    case Prepared::stickyShared:
        ASSERT_EQ(::mkdir(shared.constData(), 01777), 0);
        ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
        return;
    case Prepared::sharedNotSticky:
        ASSERT_EQ(::mkdir(shared.constData(), 0777), 0);
        return;
    case Prepared::ownValid:
        for (const QByteArray& folder : {own, own + "/files", own + "/info"})
            ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        return;
    case Prepared::ownWrongMode:
        ASSERT_EQ(::mkdir(own.constData(), 0755), 0);
        ASSERT_EQ(::chmod(own.constData(), 0755), 0);
        return;
    case Prepared::ownOtherOwner:
        ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
        ASSERT_EQ(::chown(own.constData(), 4242, 4242), 0);
        return;
    case Prepared::ownSymlink:
        ASSERT_EQ(::mkdir((top + "/elsewhere").constData(), 0700), 0);
        ASSERT_EQ(::symlink("elsewhere", own.constData()), 0);
        return;
    }
}

TEST_P(FreedesktopTrashTest, TrashesWholeOrLeavesEverythingAsItWas)
{
    const Case& c = GetParam();
    ASSERT_TRUE(scratch.isValid());
    QDir().mkpath(home());
    std::optional<ScratchVolume> mounted;
    std::optional<quillfern::testing::FatVolume> fat;
    std::optional<quillfern::testing::ExfatFuseStick> exfat;
    std::unique_ptr<quillfern::testing::ScopedMount> bound;
    QByteArray top;
    if (c.volume == Volume::home) {
        top = bytes(home());
    } else if (c.volume == Volume::fat) {
        fat.emplace();
        if (!fat->mounted())
            GTEST_SKIP() << fat->refusal().toStdString();
        top = bytes(fat->path());
    } else if (c.volume == Volume::exfat) {
        exfat.emplace();
        if (!exfat->mounted())
            GTEST_SKIP() << exfat->refusal().toStdString();
        top = bytes(exfat->path());
    } else if (c.volume == Volume::homeBound) {
        ASSERT_TRUE(QDir().mkpath(volume()));
        // Made in place: a mount is neither copied nor moved.
        bound.reset(new quillfern::testing::ScopedMount(quillfern::testing::ScopedMount::bind(home(), volume())));
        if (!bound->mounted())
            GTEST_SKIP() << "a bind mount is refused here (" << bound->error().toStdString() << "); run as root to try it";
        top = bytes(volume());
    } else {
        const QByteArray options = c.volume == Volume::scratchWithoutInodes ? "size=1m,nr_inodes=64,mode=0755"
                                   : c.volume == Volume::scratchFull       ? "size=256k,mode=0755"
                                                                           : "size=1m,mode=0755";
        mounted.emplace(volume(), options);
        if (!mounted->mounted()) {
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << mounted->refusal() << "); run as root to try another volume";
        }
        top = bytes(volume());
    }
    const QByteArray folder = top + "/Screenshots";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray item = folder + '/' + c.fileName;
    writeBytes(item, "pixels");
    prepare(top, c.prepared);
    if (c.volume == Volume::scratchReadOnly) {
        ASSERT_TRUE(mounted->remountReadOnly()) << std::strerror(errno);
    }
    if (c.volume == Volume::scratchFull)
        fillSpace(top);
    if (c.volume == Volume::scratchWithoutInodes)
        fillInodes(top);

    std::optional<QByteArray> trashed;
    std::optional<Refused> refused;
    try {
        trashed = trash().trash(item);
    } catch (const NoTrashError& error) {
        refused = Refused{true, error.code};
        EXPECT_EQ(error.path, QFile::decodeName(item));
    } catch (const FileSystemError& error) {
        refused = Refused{false, error.code};
        EXPECT_EQ(error.path, QFile::decodeName(item));
    }

    if (const Refused* expected = std::get_if<Refused>(&c.expected)) {
        ASSERT_TRUE(refused) << "trashed to " << trashed->toStdString();
        EXPECT_EQ(refused->noTrash, expected->noTrash);
        EXPECT_EQ(refused->code, expected->code) << std::strerror(refused->code);
        EXPECT_EQ(readBytes(item), "pixels");
        EXPECT_EQ(infoFilesBelow(scratch.path()), QStringList());
        return;
    }
    ASSERT_TRUE(trashed) << "refused with " << std::strerror(refused->code);
    const Place place = std::get<Place>(c.expected);
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray root = place == Place::homeTrash         ? homeTrash()
                            : place == Place::sharedVolumeTrash ? top + "/.Trash/" + uid
                                                                : top + "/.Trash-" + uid;
    EXPECT_TRUE(trashed->startsWith(root + "/files/")) << trashed->toStdString();
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(readBytes(*trashed), "pixels");
    // Only a file system that keeps modes can keep the Trash private.
    if (place == Place::ownVolumeTrash && c.volume != Volume::fat && c.volume != Volume::exfat) {
        struct stat status;
        ASSERT_EQ(::lstat(root.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }

    // The info file says exactly where the item was, from the volume's top on another volume.
    const QByteArray infoPath = FreedesktopTrash::infoPathOf(*trashed);
    const QByteArray recorded = place == Place::homeTrash ? item : item.mid(top.size() + 1);
    EXPECT_EQ(readBytes(infoPath), "[Trash Info]\nPath=" + recorded.toPercentEncoding("/")
                                       + "\nDeletionDate=2026-03-04T05:06:07\n");
    const QByteArray path = readBytes(infoPath).split('\n').value(1).mid(5);
    EXPECT_EQ(QByteArray::fromPercentEncoding(path), recorded);
    EXPECT_FALSE(path.contains('\n'));

    // Put back, the item is where it was and the Trash forgets it.
    trash().restore(*trashed, item);
    EXPECT_EQ(readBytes(item), "pixels");
    EXPECT_FALSE(exists(*trashed));
    EXPECT_EQ(infoFilesBelow(scratch.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreedesktopTrashTest,
    ::testing::Values(
        Case{"SameVolume", Volume::home, Prepared::nothing, "Screenshot 1.png", Place::homeTrash},
        Case{"PercentSign", Volume::home, Prepared::nothing, "100% done.png", Place::homeTrash},
        Case{"Newline", Volume::home, Prepared::nothing, "line\nbreak.png", Place::homeTrash},
        Case{"NotUtf8", Volume::home, Prepared::nothing, "caf\xe9 \xff.png", Place::homeTrash},
        Case{"OtherVolume", Volume::scratch, Prepared::nothing, "Screenshot 1.png", Place::ownVolumeTrash},
        Case{"OtherVolumeOddName", Volume::scratch, Prepared::nothing, "a%20b\n\xfe.png", Place::ownVolumeTrash},
        Case{"StickySharedTrash", Volume::scratch, Prepared::stickyShared, "shot.png", Place::sharedVolumeTrash},
        Case{"SharedTrashNotSticky", Volume::scratch, Prepared::sharedNotSticky, "shot.png", Place::ownVolumeTrash},
        Case{"OwnTrashValid", Volume::scratch, Prepared::ownValid, "shot.png", Place::ownVolumeTrash},
        Case{"OwnTrashWrongMode", Volume::scratch, Prepared::ownWrongMode, "shot.png", Refused{true, EPERM}},
        Case{"OwnTrashOtherOwner", Volume::scratch, Prepared::ownOtherOwner, "shot.png", Refused{true, EPERM}},
        Case{"OwnTrashSymlink", Volume::scratch, Prepared::ownSymlink, "shot.png", Refused{true, EPERM}},
        Case{"RemovableDrive", Volume::fat, Prepared::nothing, "shot.png", Place::ownVolumeTrash},
        Case{"RemovableDriveTrashThere", Volume::fat, Prepared::ownWrongMode, "shot.png", Place::ownVolumeTrash},
        Case{"ExfatDrive", Volume::exfat, Prepared::nothing, "shot.png", Place::ownVolumeTrash},
        Case{"ExfatDriveTrashThere", Volume::exfat, Prepared::ownWrongMode, "shot.png", Place::ownVolumeTrash},
        Case{"HomeThroughBindMount", Volume::homeBound, Prepared::nothing, "shot.png", Place::ownVolumeTrash},
        Case{"HomeThroughBindMountShared", Volume::homeBound, Prepared::stickyShared, "shot.png",
             Place::sharedVolumeTrash},
        Case{"ReadOnlyVolume", Volume::scratchReadOnly, Prepared::nothing, "shot.png", Refused{true, EROFS}},
        Case{"NoFreeInode", Volume::scratchWithoutInodes, Prepared::ownValid, "shot.png", Refused{false, ENOSPC}},
        Case{"FullDisk", Volume::scratchFull, Prepared::ownValid, "shot.png", Refused{false, ENOSPC}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Where the file system keeps no modes, the owner still decides: another user's Trash folder, as
// the drive's mount shows it, is not used.
TEST(FreedesktopTrashRemovableDrive, AnotherUsersTrashFolderIsRefused)
{
    quillfern::testing::ExfatFuseStick drive;
    if (!drive.mounted())
        GTEST_SKIP() << drive.refusal().toStdString();
    const QByteArray item = bytes(drive.path() + QStringLiteral("/shot.png"));
    writeBytes(item, "pixels");
    FreedesktopTrash::Environment environment;
    environment.homeTrash = bytes(QDir::tempPath() + QStringLiteral("/not-this-volume/Trash"));
    // Every entry on the drive belongs to the user the mount names (root here), so a Trash folder
    // there is never this other user's.
    environment.uid = 4242;
    environment.now = [] { return QDateTime::currentDateTime(); };
    try {
        FreedesktopTrash(environment).trash(item);
        FAIL() << "trashed into a folder of another user";
    } catch (const NoTrashError& error) {
        EXPECT_EQ(error.code, EPERM);
    }
    EXPECT_EQ(readBytes(item), "pixels");
    EXPECT_EQ(infoFilesBelow(drive.path()), QStringList());
}

TEST(FreedesktopTrashNames, NamesakesGetTheirOwnNumberedNames)
{
    QTemporaryDir scratch;
    FreedesktopTrash::Environment environment;
    environment.homeTrash = bytes(scratch.path() + QStringLiteral("/Trash"));
    environment.uid = ::getuid();
    environment.now = [] { return QDateTime::currentDateTime(); };
    const FreedesktopTrash trash(environment);
    QStringList names;
    for (const char* content : {"one", "two", "three"}) {
        const QByteArray item = bytes(scratch.path() + QStringLiteral("/shot.png"));
        writeBytes(item, content);
        names << QFile::decodeName(trash.trash(item)).section(QLatin1Char('/'), -1);
    }
    EXPECT_EQ(names, QStringList({"shot.png", "shot (2).png", "shot (3).png"}));
    EXPECT_EQ(infoFilesBelow(scratch.path()).size(), 3);

    // A name too long for its info file is shortened, not refused.
    const QByteArray longItem = bytes(scratch.path() + QStringLiteral("/") + QString(250, QLatin1Char('x')) + ".png");
    writeBytes(longItem, "long");
    const QByteArray trashed = trash.trash(longItem);
    EXPECT_EQ(readBytes(trashed), "long");
    EXPECT_LE(QFile::decodeName(FreedesktopTrash::infoPathOf(trashed)).section(QLatin1Char('/'), -1).toUtf8().size(), 255);

    // Putting back never replaces: the item stays in the Trash with its info file.
    const QByteArray occupied = bytes(scratch.path() + QStringLiteral("/occupied.png"));
    writeBytes(occupied, "other");
    try {
        trash.restore(trashed, occupied);
        FAIL() << "the restore replaced a file";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, EEXIST);
    }
    EXPECT_EQ(readBytes(occupied), "other");
    EXPECT_TRUE(exists(FreedesktopTrash::infoPathOf(trashed)));

    // A missing item keeps its own errno.
    try {
        trash.trash(bytes(scratch.path() + QStringLiteral("/gone.png")));
        FAIL() << "a missing item was trashed";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
}

} // namespace
