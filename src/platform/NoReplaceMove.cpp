#include "platform/NoReplaceMove.h"

#include "platform/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quillfern {
namespace {

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Closes a descriptor on every path out of a scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int result = fd;
        fd = -1;
        return result;
    }
};

// A folder's entries reach the disk only when the folder itself is synced. Some file systems
// refuse fsync on a folder (EINVAL); the copy itself is then as durable as they allow.
int syncFolderOf(const QByteArray& path, const FileSystemCalls& calls)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    Descriptor dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        return errno;
    if (calls.fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

// The error of a failed rename concerns the source when the source is gone, else the destination.
QString pathForRenameError(int code, const QString& source, const QString& destination)
{
    struct stat st;
    if (code == ENOENT && ::lstat(QFile::encodeName(source).constData(), &st) != 0)
        return source;
    return destination;
}

void moveAcrossFileSystems(const QString& source, const QString& destination, const QByteArray& from,
                           const FileSystemCalls& calls)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        throw FileSystemError{errno, source};
    if (!S_ISREG(st.st_mode))
        throw FileSystemError{EXDEV, source};
    copyFileExclusively(source, destination, calls);
    if (::unlink(from.constData()) != 0) {
        // Two copies would be worse than none moved: take the new one back.
        const int code = errno;
        ::unlink(QFile::encodeName(destination).constData());
        throw FileSystemError{code, source};
    }
}

// Where RENAME_NOREPLACE is unsupported: a hard link fails with EEXIST instead of replacing.
// Where links are unsupported too, a placeholder made O_EXCL reserves the name and the rename
// then replaces only that placeholder.
void moveWithoutNoReplaceFlag(const QString& source, const QString& destination, const QByteArray& from,
                              const QByteArray& to, const FileSystemCalls& calls, ReservationNote noted)
{
    if (calls.link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) != 0) {
            const int code = errno;
            ::unlink(to.constData());
            throw FileSystemError{code, source};
        }
        return;
    }
    const int linkError = errno;
    if (linkError == EEXIST)
        throw FileSystemError{EEXIST, destination};
    if (linkError == EXDEV) {
        moveAcrossFileSystems(source, destination, from, calls);
        return;
    }
    if (linkError == ENOENT || linkError == ENOTDIR || linkError == EACCES || linkError == EROFS
        || linkError == ENAMETOOLONG || linkError == ELOOP)
        throw FileSystemError{linkError, pathForRenameError(linkError, source, destination)};

    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        throw FileSystemError{errno, source};
    // The placeholder is an empty file under a name the person chose: a process killed before the
    // rename would leave it there for good. The note beside the source names it, so that the next
    // start can take it away (settleInterruptedReservations).
    const QByteArray note = noted == ReservationNote::besideSource ? QFile::encodeName(reservationNotePath(source)) : QByteArray();
    const auto dropNote = [&note] {
        if (!note.isEmpty())
            ::unlink(note.constData());
    };
    if (!note.isEmpty()) {
        Descriptor written{::open(note.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
        if (written.fd < 0 || calls.write(written.fd, to.constData(), size_t(to.size())) != to.size()) {
            const int code = written.fd < 0 ? errno : EIO;
            dropNote();
            throw FileSystemError{code, source};
        }
    }
    Descriptor placeholder{::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (placeholder.fd < 0) {
        const int code = errno;
        dropNote();
        throw FileSystemError{code, destination};
    }
    ::close(placeholder.release());
    if (calls.rename(from.constData(), to.constData()) != 0) {
        const int code = errno;
        ::unlink(to.constData());
        dropNote();
        throw FileSystemError{code, pathForRenameError(code, source, destination)};
    }
    dropNote();
}

} // namespace

QString reservationNotePath(const QString& source)
{
    const QFileInfo file(source);
    return file.absolutePath() + QStringLiteral("/.quillfern-reserving-") + file.fileName();
}

void settleInterruptedReservations(const QString& folder, const std::function<bool(const QString&)>& isTracked,
                                   const QString& confinedTo)
{
    const QString confinement = QDir::cleanPath(confinedTo) + QLatin1Char('/');
    const QStringList notes = QDir(folder).entryList({QStringLiteral(".quillfern-reserving-*")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : notes) {
        const QString notePath = QDir(folder).filePath(name);
        QFile note(notePath);
        if (!note.open(QIODevice::ReadOnly))
            continue;
        const QString reserved = QDir::cleanPath(QFile::decodeName(note.read(4096)));
        note.close();
        // Only an empty regular file that no record follows, inside the watched folder, is the
        // placeholder; anything else at that name is left as it is.
        struct stat st;
        if (reserved.startsWith(confinement) && !isTracked(reserved)
            && ::lstat(QFile::encodeName(reserved).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            ::unlink(QFile::encodeName(reserved).constData());
        ::unlink(QFile::encodeName(notePath).constData());
    }
}

const FileSystemCalls& FileSystemCalls::live()
{
    static const FileSystemCalls calls{
        [](const char* from, const char* to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](const char* from, const char* to) { return ::link(from, to); },
        [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
    };
    return calls;
}

void moveWithoutReplacing(const QString& source, const QString& destination, const FileSystemCalls& calls,
                          ReservationNote noted)
{
    if (cleanAbsolute(source) == cleanAbsolute(destination))
        return;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (calls.renameNoReplace(from.constData(), to.constData()) == 0)
        return;
    const int code = errno;
    switch (code) {
    case EEXIST:
        throw FileSystemError{EEXIST, destination};
    case EXDEV:
        moveAcrossFileSystems(source, destination, from, calls);
        return;
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
        moveWithoutNoReplaceFlag(source, destination, from, to, calls, noted);
        return;
    default:
        throw FileSystemError{code, pathForRenameError(code, source, destination)};
    }
}

namespace {

// Copies the bytes of `in` into `out`, then the original's permission bits and times, and syncs
// the copy. 0, or the error with whether it concerns the source.
struct CopyError {
    int code = 0;
    bool ofSource = false;
};
CopyError copyContents(int in, int out, const struct stat& original, const FileSystemCalls& calls)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {errno, true};
        }
        if (got == 0)
            break;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t wrote = calls.write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return {errno, false};
            }
            if (wrote == 0)
                return {EIO, false};
            done += wrote;
        }
    }
    if (::fchmod(out, original.st_mode & 07777) != 0)
        return {errno, false};
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    if (::futimens(out, times) != 0)
        return {errno, false};
    if (calls.fsync(out) != 0)
        return {errno, false};
    return {};
}

// Gives the unnamed file `fd` the name `to`; never replaces anything there (EEXIST).
int linkUnnamed(int fd, const QByteArray& to)
{
    if (::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // AT_EMPTY_PATH needs a privilege the process may lack; the descriptor's name in /proc does not.
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

} // namespace

void copyFileExclusively(const QString& source, const QString& destination, const FileSystemCalls& calls)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);

    // O_NONBLOCK: a FIFO at the source must not hang the caller; it is refused below.
    Descriptor in{::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0)
        throw FileSystemError{errno, source};
    struct stat st;
    if (::fstat(in.fd, &st) != 0)
        throw FileSystemError{errno, source};
    if (!S_ISREG(st.st_mode))
        throw FileSystemError{S_ISDIR(st.st_mode) ? EISDIR : EINVAL, source};

    // Where the destination's file system has unnamed files, the copy is made as one and named
    // only once it is whole: a copy cut short, by a failure or by the process being killed, never
    // shows under the destination's name.
    const QByteArray folder = QFile::encodeName(QFileInfo(destination).absolutePath());
    Descriptor unnamed{::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)};
    if (unnamed.fd >= 0) {
        if (const CopyError error = copyContents(in.fd, unnamed.fd, st, calls); error.code != 0)
            throw FileSystemError{error.code, error.ofSource ? source : destination};
        if (const int code = linkUnnamed(unnamed.fd, to); code != 0)
            throw FileSystemError{code, destination};
    } else {
        Descriptor out{::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (out.fd < 0)
            throw FileSystemError{errno, destination};
        // From here on the new file is ours: any failure removes it.
        if (const CopyError error = copyContents(in.fd, out.fd, st, calls); error.code != 0) {
            ::close(out.release());
            ::unlink(to.constData());
            throw FileSystemError{error.code, error.ofSource ? source : destination};
        }
        if (::close(out.release()) != 0) {
            const int code = errno;
            ::unlink(to.constData());
            throw FileSystemError{code, destination};
        }
    }
    if (const int code = syncFolderOf(to, calls); code != 0) {
        ::unlink(to.constData());
        throw FileSystemError{code, destination};
    }
}

} // namespace quillfern
