#include "platform/VolumeKey.h"

#include <QDir>
#include <QFile>
#include <QHash>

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

// "share:<type>:<source>" of the mount with this ID, from the mount table.
QString shareOf(std::uint64_t mountID)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted = QByteArray::number(static_cast<qulonglong>(mountID)) + ' ';
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (!line.startsWith(wanted))
            continue;
        const qsizetype separator = line.indexOf(" - ");
        if (separator < 0)
            return {};
        const QList<QByteArray> fields = line.mid(separator + 3).split(' ');
        if (fields.size() < 2)
            return {};
        return QStringLiteral("share:") + QString::fromLocal8Bit(fields[0]) + QLatin1Char(':')
            + QString::fromLocal8Bit(fields[1]);
    }
    return {};
}

bool isShare(long type)
{
    return type == kFuseMagic || type == kNfsMagic || type == kSmbMagic || type == kSmb2Magic || type == kCifsMagic
        || type == kNinePMagic;
}

QString lastingPartOf(const VolumeFacts& facts)
{
    QString lasting;
    if (isShare(facts.fileSystemType)) {
        if (facts.mountID)
            lasting = shareOf(*facts.mountID);
    } else if (const QString uuid = facts.major == 0 ? QString() : uuidOfDevice(makedev(facts.major, facts.minor));
               !uuid.isEmpty()) {
        lasting = QStringLiteral("uuid:") + uuid;
    } else if (const QString image = loopBackingFile(facts.major, facts.minor); !image.isEmpty()) {
        lasting = QStringLiteral("image:") + image;
    }
    if (!lasting.isEmpty() && (facts.fileSystemType == kFatMagic || facts.fileSystemType == kExfatMagic))
        lasting += QLatin1Char('!');
    return lasting;
}

// Whether a lasting part learned earlier still describes the device: a loop device may have been
// given another image, and a device number another disk.
bool stillHolds(const QString& lasting, const VolumeFacts& facts)
{
    QString bare = lasting;
    if (bare.endsWith(QLatin1Char('!')))
        bare.chop(1);
    if (bare.startsWith(QLatin1String("uuid:")))
        return isBlockDevice(kByUuid + QLatin1Char('/') + bare.mid(5), makedev(facts.major, facts.minor));
    if (bare.startsWith(QLatin1String("image:")) || bare.isEmpty())
        return bare.mid(6) == loopBackingFile(facts.major, facts.minor);
    // A share is known by its mount, and the cache by the mount's ID; nothing lasting, nothing to check.
    return true;
}

struct KnownMount {
    std::uint64_t mountID = 0;
    QString device;
    QString lasting;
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
    const VolumeKey first = VolumeKey::parse(a);
    const VolumeKey second = VolumeKey::parse(b);
    if (!first.lasting.isEmpty() && !second.lasting.isEmpty())
        return first.lasting == second.lasting;
    return first.device == second.device;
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
            && stillHolds(known->lasting, facts))
            return known->key;
    }
    const QString lasting = lastingPartOf(facts);
    const QString key = VolumeKey{lasting, facts.device}.text();
    const std::lock_guard lock(knownMountsMutex);
    knownMounts.insert(device, KnownMount{facts.mountID.value_or(0), facts.device, lasting, key});
    return key;
}

} // namespace quillfern
