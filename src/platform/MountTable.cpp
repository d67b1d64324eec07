/*
 * Reads the process's mount points from /proc/self/mountinfo and finds the deepest one holding a
 * path, comparing whole path components. MountTable keeps one shared snapshot behind a mutex and
 * replaces it in reload() when its notifier on the open mountinfo descriptor fires, so readers on
 * any thread copy a pointer instead of parsing.
 */
#include "platform/MountTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace quillfern {

namespace {

QByteArray unescapeOctal(const QByteArray& field)
{
    QByteArray result;
    result.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // An escape is a backslash and three octal digits, the first 0 to 3 so the value fits a
        // byte: \040 gives (0<<6)|(4<<3)|0 = 32, a space; any other backslash is copied as is.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                result += char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0'));
                i += 3;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QStringList components(const QString& path)
{
    // Empty parts are dropped, so "/a//b/" gives [a, b] and "/" gives none, which lets the root
    // lead every path.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QByteArray readWhole(int descriptor)
{
    QByteArray text;
    // The descriptor is kept open and read again on each change, so every read starts from the
    // beginning; a failed seek gives empty text.
    if (::lseek(descriptor, 0, SEEK_SET) < 0)
        return text;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, count);
    }
    return text;
}

} // namespace

MountPoints::MountPoints(std::vector<QString> mountPoints)
    : mountPoints_(std::move(mountPoints))
{
}

MountPoints MountPoints::parse(const QByteArray& mountinfo)
{
    std::vector<QString> points;
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || !fields[4].startsWith('/'))
            continue;
        points.push_back(QDir::cleanPath(QFile::decodeName(unescapeOctal(fields[4]))));
    }
    return MountPoints(std::move(points));
}

MountPoints MountPoints::read()
{
    const int descriptor = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    const QByteArray text = readWhole(descriptor);
    ::close(descriptor);
    return parse(text);
}

std::optional<QString> MountPoints::mountPointContaining(const QString& path) const
{
    const QStringList pathParts = components(path);
    std::optional<QString> best;
    qsizetype bestCount = -1;
    for (const QString& point : mountPoints_) {
        const QStringList pointParts = components(point);
        // A point with more components than the path cannot lead it. For "/home/ann/doc" against
        // "/", "/home" and "/homes", "/" leads with 0 components, "/home" leads with 1 and wins,
        // and "/homes" fails at its first component.
        if (pointParts.size() > pathParts.size() || pointParts.size() <= bestCount)
            continue;
        bool leads = true;
        for (qsizetype i = 0; i < pointParts.size() && leads; ++i)
            leads = pointParts[i] == pathParts[i];
        if (leads) {
            best = point;
            bestCount = pointParts.size();
        }
    }
    return best;
}

MountTable::MountTable()
{
    snapshot_ = std::make_shared<const MountPoints>(MountPoints::read());
    descriptor_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        return;
    // The kernel raises POLLPRI on this file when the namespace's mounts change; reading the file
    // again clears it.
    (void)readWhole(descriptor_);
    // Exception on a QSocketNotifier watches for POLLPRI; with no descriptor there is no notifier,
    // and snapshot() reads the file afresh on each call.
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MountTable::reload);
}

MountTable& MountTable::shared()
{
    // Never destroyed: probes may run on other threads while the program exits.
    static MountTable* table = [] {
        auto* created = new MountTable;
        if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
            created->moveToThread(app->thread());
        return created;
    }();
    return *table;
}

std::shared_ptr<const MountPoints> MountTable::snapshot() const
{
    if (!QCoreApplication::instance() || !notifier_)
        return std::make_shared<const MountPoints>(MountPoints::read());
    const std::lock_guard lock(mutex_);
    return snapshot_;
}

void MountTable::reload()
{
    auto fresh = std::make_shared<const MountPoints>(MountPoints::parse(readWhole(descriptor_)));
    {
        const std::lock_guard lock(mutex_);
        // A change that leaves the list of mount points as it was replaces nothing and emits
        // nothing.
        if (*fresh == *snapshot_)
            return;
        snapshot_ = std::move(fresh);
    }
    // Emitted after the lock is released, so a directly connected slot can call snapshot() without
    // locking the same mutex again.
    emit changed();
}

} // namespace quillfern
