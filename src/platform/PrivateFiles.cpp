/*
 * Makes and tightens the program's owner-only folders and files through POSIX calls on encoded
 * paths. makePrivateFolder walks a cleaned absolute path from the top down. The tightening
 * functions open each candidate without following links, check through fstat that this user owns
 * it and that it has the expected kind, and change its mode through that same descriptor, so the
 * check and the change concern one file.
 */
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

bool makePrivateFolder(const QString& path)
{
    // Cleaning makes the path absolute and drops "." and ".." parts, so the walk starts at the
    // root; the search begins at 1 to skip the leading slash, e.g. "/home/a/b" is checked as
    // "/home", "/home/a", then "/home/a/b".
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Each missing folder from the top down; one made meanwhile by another process is fine.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString folder = slash < 0 ? clean : clean.left(slash);
        const QByteArray encoded = QFile::encodeName(folder);
        struct stat status {};
        if (::stat(encoded.constData(), &status) != 0) {
            if (errno != ENOENT)
                return false;
            if (::mkdir(encoded.constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
                return false;
        } else if (!S_ISDIR(status.st_mode)) {
            // stat succeeded here and left errno as it was, so it is set by hand for the caller.
            errno = ENOTDIR;
            return false;
        }
        if (slash < 0)
            return true;
        from = slash + 1;
    }
}

namespace {

// Opens `path` itself (never what a link there names), without blocking on a FIFO.
int openOwn(const QByteArray& path, bool folder)
{
    return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
}

void tightenOne(const QByteArray& path, bool folder, mode_t mode)
{
    const int fd = openOwn(path, folder);
    if (fd < 0)
        return;
    struct stat status {};
    // Only a file this user owns, of the expected kind, whose permission bits (set-id and sticky
    // bits included) differ from `mode` is changed; fchmod works on the descriptor opened above,
    // not on the name.
    if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid()
        && (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode)) && (status.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
    ::close(fd);
}

} // namespace

void tightenOwnFiles(const QString& folder, const std::function<bool(const QString& name)>& isOwnName)
{
    tightenOne(QFile::encodeName(folder), true, kPrivateFolderMode);
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isOwnName(name))
            tightenOne(QFile::encodeName(dir.filePath(name)), false, kPrivateFileMode);
    }
}

void tightenProgramFiles(const QString& dataFolder, const QString& configFolder)
{
    tightenOwnFiles(dataFolder, [](const QString& name) {
        return name == QLatin1String("quillfern.lock")
            || (name.startsWith(QLatin1String("screenshots.")) && name.contains(QLatin1String(".json")));
    });
    tightenOwnFiles(configFolder, [](const QString& name) { return name.startsWith(QLatin1String("preferences.")); });
}

QString dialogHistoryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QtProject.conf");
}

void keepDialogHistoryPrivate(QObject& dialog)
{
    const QByteArray path = QFile::encodeName(dialogHistoryPath());
    // O_EXCL creates the file only when it is absent, already with the private mode; when it
    // exists, open fails and the existing file is tightened instead.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd >= 0)
        ::close(fd);
    else
        tightenOne(path, false, kPrivateFileMode);
    // The path is captured by value because the lambda runs when the dialog is destroyed, long
    // after this function has returned.
    QObject::connect(&dialog, &QObject::destroyed, [path] { tightenOne(path, false, kPrivateFileMode); });
}

} // namespace quillfern
