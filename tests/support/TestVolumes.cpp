#include "support/TestVolumes.h"

#include "support/SystemTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace quillfern::testing {

namespace {

constexpr char kVolumePrefix[] = "quillfern-volume-";

// When a process started, in clock ticks since the machine booted (the 22nd field of its stat
// line); none when no process has that pid. A pid is used again, its start time is not.
std::optional<quint64> startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name comes in parentheses and may hold spaces: the fields are counted after it.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr qsizetype kStartTime = 22 - 3;
    if (fields.size() <= kStartTime)
        return std::nullopt;
    bool read = false;
    const quint64 start = fields.at(kStartTime).toULongLong(&read);
    return read ? std::optional(start) : std::nullopt;
}

QString programName()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("tests");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_]"));
    return name.replace(unsafe, QStringLiteral("_"));
}

QString ownTag()
{
    static const QString tag = QStringLiteral("%1.%2").arg(::getpid()).arg(startTimeOf(::getpid()).value_or(0));
    return tag;
}

// Whether `text` (a path, a mount's source) names something a run of this test program made that
// no longer runs.
bool leftByAGoneRun(const QString& text)
{
    static const QRegularExpression owner(
        QStringLiteral("%1%2-([0-9]+)\\.([0-9]+)-").arg(QLatin1String(kVolumePrefix), QRegularExpression::escape(programName())));
    const QRegularExpressionMatch match = owner.match(text);
    if (!match.hasMatch())
        return false;
    const qint64 pid = match.captured(1).toLongLong();
    const quint64 start = match.captured(2).toULongLong();
    return startTimeOf(pid) != start;
}

// The kernel writes a space, tab, newline and backslash in a mount's fields as octal escapes; the
// backslash's last, so that what it gives back is not read again.
QString unescapedMountField(QByteArray field)
{
    return QFile::decodeName(field.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\"));
}

struct Mount {
    QString point;
    QString source;
};

std::vector<Mount> currentMounts()
{
    std::vector<Mount> mounts;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return mounts;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || separator < 0 || separator + 2 >= fields.size())
            continue;
        mounts.push_back({unescapedMountField(fields.at(4)), unescapedMountField(fields.at(separator + 2))});
    }
    return mounts;
}

// Each loop device's node and the file it is attached to ("… (deleted)" once that file is gone).
QHash<QString, QString> loopDevices()
{
    QHash<QString, QString> devices;
    const QDir blocks(QStringLiteral("/sys/block"));
    for (const QString& name : blocks.entryList({QStringLiteral("loop*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile backing(blocks.filePath(name + QStringLiteral("/loop/backing_file")));
        if (backing.open(QIODevice::ReadOnly))
            devices.insert(QStringLiteral("/dev/") + name, QFile::decodeName(backing.readAll().trimmed()));
    }
    return devices;
}

} // namespace

QString testVolumeFolderTemplate()
{
    return QDir(QDir::tempPath()).filePath(QLatin1String(kVolumePrefix) + programName() + QLatin1Char('-') + ownTag()
                                           + QStringLiteral("-XXXXXX"));
}

QString testVolumeSourceName()
{
    return QLatin1String(kVolumePrefix) + programName() + QLatin1Char('-') + ownTag() + QStringLiteral("-tmpfs");
}

QString unmountTestVolume(const QString& mountPoint)
{
    const QByteArray path = QFile::encodeName(mountPoint);
    if (::umount2(path.constData(), 0) == 0)
        return {};
    // Busy (a stopped server, a file still open, a look under way): out of the tree now, and let
    // go of once nothing uses it, rather than left mounted after the test.
    if (errno == EBUSY && ::umount2(path.constData(), MNT_DETACH) == 0)
        return {};
    return QStringLiteral("umount %1: %2").arg(mountPoint, QString::fromLocal8Bit(std::strerror(errno)));
}

void sweepLeftoverTestVolumes()
{
    if (::geteuid() != 0)
        return;
    const QHash<QString, QString> loops = loopDevices();
    const auto left = [&](const Mount& mount) {
        return leftByAGoneRun(mount.point) || leftByAGoneRun(mount.source) || leftByAGoneRun(loops.value(mount.source));
    };
    std::vector<QString> points;
    for (const Mount& mount : currentMounts()) {
        if (left(mount))
            points.push_back(mount.point);
    }
    // A mount inside another goes first.
    std::sort(points.begin(), points.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& point : points)
        (void)::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
    for (auto loop = loops.cbegin(); loop != loops.cend(); ++loop) {
        if (leftByAGoneRun(loop.value()))
            (void)runSystemTool(QStringLiteral("losetup"), {QStringLiteral("-d"), loop.key()});
    }
    // The folders last, and only those with nothing mounted in them any more: a removal must never
    // reach into a volume.
    const std::vector<Mount> still = currentMounts();
    const QDir temporary(QDir::tempPath());
    for (const QString& name : temporary.entryList({QLatin1String(kVolumePrefix) + programName() + QStringLiteral("-*")},
                                                   QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = temporary.filePath(name);
        if (!leftByAGoneRun(folder))
            continue;
        const bool holdsAMount = std::any_of(still.begin(), still.end(), [&](const Mount& mount) {
            return mount.point == folder || mount.point.startsWith(folder + QLatin1Char('/'));
        });
        if (!holdsAMount)
            QDir(folder).removeRecursively();
    }
}

} // namespace quillfern::testing
