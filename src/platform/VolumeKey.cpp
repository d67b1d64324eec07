#include "platform/VolumeKey.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <mutex>

namespace quillfern {

namespace {

constexpr long kFatMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseMagic = 0x65735546;
constexpr long kNfsMagic = 0x6969;
constexpr long kSmbMagic = 0x517B;
constexpr long kSmb2Magic = static_cast<long>(0xFE534D42u);
constexpr long kCifsMagic = static_cast<long>(0xFF534D42u);
constexpr long kNinePMagic = 0x01021997;
constexpr unsigned kLoopMajor = 7;
const QString kByUuid = QStringLiteral("/dev/disk/by-uuid");

bool isBlockDevice(const QString& path, dev_t device)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISBLK(status.st_mode) && status.st_rdev == device;
}

// The UUID under which the system's device manager lists the block device, if it does.
QString uuidOfDevice(dev_t device)
{
    const QStringList names = QDir(kByUuid).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (isBlockDevice(kByUuid + QLatin1Char('/') + name, device))
            return name;
    }
    return {};
}

QString loopBackingFile(unsigned major, unsigned minor)
{
    if (major != kLoopMajor)
        return {};
    QFile file(QStringLiteral("/sys/dev/block/%1:%2/loop/backing_file").arg(major).arg(minor));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

// One line of the mount table, as far as keys need it.
struct MountEntry {
    // The folder of its file system that the mount shows ("/" for the whole of it).
    QString root;
    QString type;
    // As the table writes it, escapes kept: keys stored earlier hold it so.
    QString source;
    QString mountPoint;
};

// The table writes a space, tab, newline and backslash in a path as "\ooo".
QString unescapedMountField(const QByteArray& field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(at + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                plain.append(char(code));
                at += 3;
                continue;
            }
        }
        plain.append(field[at]);
    }
    return QString::fromLocal8Bit(plain);
}

std::optional<MountEntry> mountEntryOf(std::uint64_t mountID)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray wanted = QByteArray::number(static_cast<qulonglong>(mountID)) + ' ';
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (!line.startsWith(wanted))
            continue;
        const qsizetype separator = line.indexOf(" - ");
        if (separator < 0)
            return std::nullopt;
        const QList<QByteArray> before = line.left(separator).split(' ');
        const QList<QByteArray> after = line.mid(separator + 3).split(' ');
        if (before.size() < 5 || after.size() < 2)
            return std::nullopt;
        return MountEntry{unescapedMountField(before[3]), QString::fromLocal8Bit(after[0]), QString::fromLocal8Bit(after[1]),
                          unescapedMountField(before[4])};
    }
    return std::nullopt;
}

bool isShare(long type)
{
    return type == kNfsMagic || type == kSmbMagic || type == kSmb2Magic || type == kCifsMagic || type == kNinePMagic;
}

// What lasts of a disk: the file system UUID the device manager lists it under, else the image
// a loop device reads. Empty when neither is known.
QString lastingPartOfDisk(dev_t device)
{
    if (major(device) == 0)
        return {};
    if (const QString uuid = uuidOfDevice(device); !uuid.isEmpty())
        return QStringLiteral("uuid:") + uuid;
    if (const QString image = loopBackingFile(major(device), minor(device)); !image.isEmpty())
        return QStringLiteral("image:") + image;
    return {};
}

// The disk a FUSE file system serves, where it serves one: a "fuseblk" mount lies on the device
// itself, and a plain one names it as its source. Zero for a share, an image file or a name.
dev_t diskOfFuseMount(const VolumeFacts& facts, const MountEntry& mount)
{
    if (mount.type == QLatin1String("fuseblk"))
        return makedev(facts.major, facts.minor);
    const QString source = unescapedMountField(mount.source.toLocal8Bit());
    struct stat status;
    if (source.startsWith(QLatin1Char('/')) && ::stat(QFile::encodeName(source).constData(), &status) == 0
        && S_ISBLK(status.st_mode))
        return status.st_rdev;
    return 0;
}

// The FUSE library numbers a server's files itself unless the server passes its own numbers, and
// its numbers begin anew at every mount (and may change during one); they start with 1 at the
// root. A server that passes its own (NTFS's record numbers) shows its file system's root number
// there. A mount of a folder inside the file system, or a mount point covered by another mount,
// cannot be asked, and counts as renumbering.
bool fuseLibraryNumbersTheFiles(const MountEntry& mount, std::uint64_t mountID)
{
    if (mount.root != QLatin1String("/"))
        return true;
    struct statx root = {};
    if (::statx(AT_FDCWD, QFile::encodeName(mount.mountPoint).constData(), AT_NO_AUTOMOUNT,
                STATX_INO | STATX_MNT_ID, &root)
            != 0
        || !(root.stx_mask & STATX_MNT_ID) || root.stx_mnt_id != mountID)
        return true;
    return root.stx_ino == 1;
}

struct Lasting {
    QString part;
    // The disk the part was learned from, checked again before a cached part is used.
    dev_t disk = 0;
};

Lasting lastingPartOf(const VolumeFacts& facts)
{
    Lasting lasting;
    bool renumbers = facts.fileSystemType == kFatMagic || facts.fileSystemType == kExfatMagic;
    if (facts.fileSystemType == kFuseMagic) {
        const auto mount = facts.mountID ? mountEntryOf(*facts.mountID) : std::nullopt;
        if (mount) {
            lasting.disk = diskOfFuseMount(facts, *mount);
            lasting.part = lasting.disk != 0 ? lastingPartOfDisk(lasting.disk)
                                             : QStringLiteral("share:") + mount->type + QLatin1Char(':') + mount->source;
            renumbers = fuseLibraryNumbersTheFiles(*mount, *facts.mountID);
        } else {
            renumbers = true;
        }
    } else if (isShare(facts.fileSystemType)) {
        if (const auto mount = facts.mountID ? mountEntryOf(*facts.mountID) : std::nullopt)
            lasting.part = QStringLiteral("share:") + mount->type + QLatin1Char(':') + mount->source;
    } else {
        lasting.disk = makedev(facts.major, facts.minor);
        lasting.part = lastingPartOfDisk(lasting.disk);
    }
    // With nothing lasting known, the mark alone still says the files are renumbered.
    if (renumbers)
        lasting.part += QLatin1Char('!');
    return lasting;
}

QString withoutRenumberingMark(const QString& lasting)
{
    return lasting.endsWith(QLatin1Char('!')) ? lasting.chopped(1) : lasting;
}

// The lasting part of a key as it names a volume: without the renumbering mark, which only keys
// stored before the mark was given to FUSE file systems lack; and none for a FUSE disk keyed by
// its device node, as keys were before FUSE disks were known by what they carry.
QString lastingNameOf(const QString& key)
{
    const QString lasting = withoutRenumberingMark(VolumeKey::parse(key).lasting);
    return lasting.startsWith(QLatin1String("share:fuseblk:")) ? QString() : lasting;
}

// Whether a lasting part learned earlier still describes the disk: a loop device may have been
// given another image, and a device node another stick.
bool stillHolds(const Lasting& lasting)
{
    const QString bare = withoutRenumberingMark(lasting.part);
    if (bare.startsWith(QLatin1String("uuid:")))
        return isBlockDevice(kByUuid + QLatin1Char('/') + bare.mid(5), lasting.disk);
    if (bare.startsWith(QLatin1String("image:")) || (bare.isEmpty() && lasting.disk != 0))
        return bare.mid(6) == loopBackingFile(major(lasting.disk), minor(lasting.disk));
    // A share is known by its mount, and the cache by the mount's ID; nothing lasting, nothing to check.
    return true;
}

struct KnownMount {
    std::uint64_t mountID = 0;
    QString device;
    Lasting lasting;
    // The key itself, made once: it is asked for with every file identity read.
    QString key;
};

std::mutex knownMountsMutex;
QHash<quint64, KnownMount> knownMounts;

} // namespace

VolumeKey VolumeKey::parse(const QString& key)
{
    const qsizetype separator = key.lastIndexOf(QLatin1Char(';'));
    if (separator < 0)
        return {QString(), key};
    return {key.left(separator), key.mid(separator + 1)};
}

bool isSameVolume(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QString first = lastingNameOf(a);
    const QString second = lastingNameOf(b);
    if (first.isEmpty() || second.isEmpty())
        return VolumeKey::parse(a).device == VolumeKey::parse(b).device;
    return first == second;
}

bool isSameVolume(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return isSameVolume(*a, *b);
}

bool keepsFileNumbers(const QString& key)
{
    return !VolumeKey::parse(key).lasting.endsWith(QLatin1Char('!'));
}

QString volumeKeyOf(const VolumeFacts& facts)
{
    const quint64 device = (quint64(facts.major) << 32) | facts.minor;
    {
        const std::lock_guard lock(knownMountsMutex);
        const auto known = knownMounts.constFind(device);
        if (known != knownMounts.constEnd() && known->mountID == facts.mountID.value_or(0) && known->device == facts.device
            && stillHolds(known->lasting))
            return known->key;
    }
    const Lasting lasting = lastingPartOf(facts);
    const QString key = VolumeKey{lasting.part, facts.device}.text();
    const std::lock_guard lock(knownMountsMutex);
    knownMounts.insert(device, KnownMount{facts.mountID.value_or(0), facts.device, lasting, key});
    return key;
}

} // namespace quillfern
