#include "watcher/FileProbes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quillfern {

namespace {

QStringList components(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool startsWithComponents(const QStringList& path, const QStringList& prefix)
{
    if (prefix.size() > path.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (path[i] != prefix[i])
            return false;
    }
    return true;
}

bool isAllDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<QString> realPath(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    char buffer[PATH_MAX];
    // One look-up of the whole path, then the system's name for what it found: the C library's
    // realpath looks up every leading part of the path again, and reconciliation asks for every
    // record. A name the system cannot give as a path from the root (a file removed meanwhile,
    // a place outside this process's view) is left to realpath.
    const int fd = ::open(encoded.constData(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = ::readlink(link, buffer, sizeof buffer);
        ::close(fd);
        const QByteArrayView named(buffer, length > 0 ? length : 0);
        if (length > 0 && length < ssize_t(sizeof buffer) && buffer[0] == '/' && !named.endsWith(" (deleted)"))
            return QFile::decodeName(named.toByteArray());
    }
    if (!::realpath(encoded.constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

} // namespace

QString resolvedPath(const QString& path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    QString existing = QDir::cleanPath(path);
    QStringList rest;
    // Walk up until something exists, then put the missing tail back.
    for (int guard = 0; guard < 4096; ++guard) {
        if (const auto real = realPath(existing)) {
            QString result = *real;
            for (const QString& part : rest) {
                if (!result.endsWith(QLatin1Char('/')))
                    result += QLatin1Char('/');
                result += part;
            }
            return QDir::cleanPath(result);
        }
        if (existing == QLatin1String("/"))
            break;
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    return QDir::cleanPath(path);
}

bool isTrashPath(const QString& resolved, const std::optional<QString>& resolvedDataHome, const MountPoints& mounts)
{
    // Every Trash below has "Trash" in a component's name: a path without it is in none, which
    // reconciliation, asking for every record, learns without cutting the path and every mount
    // point into components.
    if (!resolved.contains(QLatin1String("Trash")))
        return false;
    const QStringList parts = components(resolved);
    if (resolvedDataHome) {
        QStringList trash = components(*resolvedDataHome);
        trash.append(QStringLiteral("Trash"));
        // At least one component after the Trash folder: the folder itself is not "in" it.
        if (parts.size() > trash.size() && startsWithComponents(parts, trash))
            return true;
    }
    for (const QString& point : mounts.mountPoints()) {
        const QStringList top = components(point);
        if (!startsWithComponents(parts, top))
            continue;
        const qsizetype at = top.size();
        // <mount>/.Trash-<uid>/<something>
        if (parts.size() > at + 1 && parts[at].startsWith(QLatin1String(".Trash-")) && isAllDigits(parts[at].mid(7)))
            return true;
        // <mount>/.Trash/<uid>/<something>
        if (parts.size() > at + 2 && parts[at] == QLatin1String(".Trash") && isAllDigits(parts[at + 1]))
            return true;
    }
    return false;
}

bool isReachableFolderPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Listing alone is not enough: without search permission every file in it looks missing. The
    // effective ids and capabilities are the ones every later look at the folder goes by.
    return ::faccessat(AT_FDCWD, encoded.constData(), R_OK | X_OK, AT_EACCESS) == 0;
}

bool isVolumeMountedPath(const QString& path, const MountPoints& mounts,
                         const std::function<bool(const QString&)>& isReachable)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QString clean = QDir::cleanPath(path);
    const auto point = mounts.mountPointContaining(clean);
    if (!point)
        return false;
    // Removable volumes appear at /media/<user>/<name> or /run/media/<user>/<name>; while one is
    // unplugged, that folder is either gone or an empty folder of the volume above, and a path
    // below it must not count as reachable.
    const QStringList parts = components(clean);
    qsizetype volumeFolderDepth = 0;
    if (parts.size() >= 3 && parts[0] == QLatin1String("media"))
        volumeFolderDepth = 3;
    else if (parts.size() >= 4 && parts[0] == QLatin1String("run") && parts[1] == QLatin1String("media"))
        volumeFolderDepth = 4;
    if (volumeFolderDepth > 0 && components(*point).size() < volumeFolderDepth)
        return false;
    return isReachable(*point);
}

namespace {

thread_local TrashCheckBatch* openTrashCheckBatch = nullptr;

} // namespace

TrashCheckBatch::TrashCheckBatch()
    : outer_(openTrashCheckBatch)
{
    openTrashCheckBatch = this;
}

TrashCheckBatch::~TrashCheckBatch()
{
    openTrashCheckBatch = outer_;
}

TrashCheckBatch* TrashCheckBatch::current()
{
    return openTrashCheckBatch;
}

QString TrashCheckBatch::resolved(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (!clean.startsWith(QLatin1Char('/')) || slash <= 0 || slash + 1 >= clean.size())
        return resolvedPath(path);
    // A name that is no link adds nothing to its folder's resolution, and a missing one is appended
    // to it just as resolvedPath appends it; a link, or a look that fails otherwise, is resolved whole.
    char target[1];
    if (::readlink(QFile::encodeName(clean).constData(), target, sizeof target) >= 0 || (errno != EINVAL && errno != ENOENT))
        return resolvedPath(path);
    const QString folder = clean.left(slash);
    auto known = folders_.constFind(folder);
    if (known == folders_.constEnd())
        known = folders_.insert(folder, resolvedPath(folder));
    return QDir::cleanPath(*known + QLatin1Char('/') + clean.mid(slash + 1));
}

bool isInTrash(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    std::optional<QString> resolvedHome;
    if (!dataHome.isEmpty()) {
        // Reconciliation asks for every record; the data folder's links are resolved once per
        // setting of the data folder rather than each time.
        static std::mutex mutex;
        static QString lastHome;
        static QString lastResolved;
        const std::lock_guard lock(mutex);
        if (dataHome != lastHome) {
            lastResolved = resolvedPath(dataHome);
            lastHome = dataHome;
        }
        resolvedHome = lastResolved;
    }
    const QString path = url.toLocalFile();
    TrashCheckBatch* const batch = TrashCheckBatch::current();
    return isTrashPath(batch ? batch->resolved(path) : resolvedPath(path), resolvedHome, *MountTable::shared().snapshot());
}

bool isFolderReachable(const QUrl& url)
{
    return url.isLocalFile() && isReachableFolderPath(url.toLocalFile());
}

bool isVolumeMounted(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    return isVolumeMountedPath(url.toLocalFile(), *MountTable::shared().snapshot(), isReachableFolderPath);
}

bool isServedVolume(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    struct statfs status {};
    if (::statfs(QFile::encodeName(url.toLocalFile()).constData(), &status) != 0)
        return false;
    switch (static_cast<unsigned long>(status.f_type)) {
    case 0x65735546UL: // FUSE
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x47504653UL: // GPFS
        return true;
    default:
        return false;
    }
}

bool isDatalessFile(const QUrl&)
{
    return false;
}

bool isUbiquitousItem(const QUrl&)
{
    return false;
}

bool startDownloadingItem(const QUrl&)
{
    return false;
}

bool fileExists(const QUrl& url)
{
    struct stat status;
    return url.isLocalFile() && ::stat(QFile::encodeName(url.toLocalFile()).constData(), &status) == 0;
}

bool isFileAbsent(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    struct stat status;
    if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &status) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace quillfern
