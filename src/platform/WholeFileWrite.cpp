#include "platform/WholeFileWrite.h"

#include "platform/FileSystemError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>
#include <set>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

namespace {
// QSaveFile reports only its own error kinds; the system's reason is still in errno right after
// the failing call. A failure that left none (a short write) counts as an input/output error.
[[noreturn]] void fail(const QString& path, int savedErrno)
{
    throw FileSystemError{savedErrno != 0 ? savedErrno : EIO, path};
}

// Makes the rename itself durable. The new contents are already in place when this runs, so a
// folder that cannot be synced (some network file systems refuse) is not a failed write.
void syncParentFolder(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}
bool isTemporarySuffix(const QString& suffix)
{
    constexpr qsizetype kTemporaryLetters = 6;
    if (suffix.size() != kTemporaryLetters)
        return false;
    bool marked = false;
    for (const QChar c : suffix) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
        marked = marked || c.isDigit() || c.isUpper();
    }
    return marked;
}

// Whether this process has swept beside `path` already: only its first write does.
bool firstWriteOf(const QString& path)
{
    static std::mutex mutex;
    static std::set<QString> swept;
    const std::lock_guard lock(mutex);
    return swept.insert(path).second;
}

} // namespace

void sweepInterruptedWholeFileWrites(const QString& path)
{
    const QFileInfo file(path);
    const QString prefix = file.fileName() + QLatin1Char('.');
    const QDir folder = file.absoluteDir();
    const QStringList names = folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isTemporarySuffix(name.mid(prefix.size())))
            continue;
        const QByteArray encoded = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        if (::lstat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid())
            ::unlink(encoded.constData());
    }
}

void writeWholeFile(const QString& path, const QByteArray& bytes, NewFileAccess newFileMode)
{
    const QByteArrayView whole(bytes);
    writeWholeFile(path, std::span<const QByteArrayView>(&whole, 1), newFileMode);
}

void writeWholeFile(const QString& path, std::span<const QByteArrayView> pieces, NewFileAccess newFileMode)
{
    if (firstWriteOf(path))
        sweepInterruptedWholeFileWrites(path);
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    // Writing in place when no temporary can be made would expose a half-written file.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a short write (a full disk, a file size limit) shows in write()'s count:
    // a buffered QSaveFile flushes inside commit() and may report a partly written file as saved.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path, errno);
    // QSaveFile gives an existing file's mode to the new contents, and a new file the usual one.
    if (isNew && newFileMode == NewFileAccess::ownerOnly && ::fchmod(file.handle(), kPrivateFileMode) != 0) {
        const int savedErrno = errno;
        file.cancelWriting();
        fail(path, savedErrno);
    }
    for (const QByteArrayView piece : pieces) {
        errno = 0;
        if (file.write(piece.data(), piece.size()) != piece.size()) {
            const int savedErrno = errno;
            file.cancelWriting();
            fail(path, savedErrno);
        }
    }
    // commit() syncs too but ignores a failed sync; a disk that cannot keep the bytes must not
    // have them renamed over the old file. A file system without syncing has nothing to report.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        const int savedErrno = errno;
        file.cancelWriting();
        fail(path, savedErrno);
    }
    // The rename over the old file; on failure the temporary is removed and the old file stays.
    errno = 0;
    if (!file.commit())
        fail(path, errno);
    syncParentFolder(path);
}

} // namespace quillfern
