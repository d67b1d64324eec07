#include "platform/WholeFileWrite.h"

#include "platform/FileSystemError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <array>
#include <mutex>
#include <set>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quillfern {

namespace {
// A failure that left no reason (a write that took nothing) counts as an input/output error.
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
// The temporary's name: ours by its prefix, tied to the file it replaces, and made unique by a
// random part, so nothing a person names a copy of the file ("screenshots.json.bak001") looks like it.
const QString kSavingPrefix = QStringLiteral(".quillfern-saving-");
const QString kSavingSuffix = QStringLiteral(".tmp");

// A stoppable write looks at its token after each step written and each few flushed.
constexpr size_t kStepBytes = size_t(4) << 20;
constexpr int kStepsPerFlush = 4;
// Pieces gathered into one write: the most every system takes in one call.
constexpr std::size_t kPiecesPerStep = 1024;

QString temporaryNameFor(const QString& fileName)
{
    return kSavingPrefix + fileName + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces)
           + kSavingSuffix;
}

bool isTemporaryNameFor(const QString& name, const QString& fileName)
{
    constexpr qsizetype kUuidLength = 36;
    const QString head = kSavingPrefix + fileName + QLatin1Char('-');
    if (name.size() != head.size() + kUuidLength + kSavingSuffix.size() || !name.startsWith(head)
        || !name.endsWith(kSavingSuffix))
        return false;
    return !QUuid::fromString(QStringView(name).mid(head.size(), kUuidLength)).isNull();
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
    const QDir folder = file.absoluteDir();
    const QStringList names =
        folder.entryList({kSavingPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isTemporaryNameFor(name, file.fileName()))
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

void writeWholeFile(const QString& path, std::span<const QByteArrayView> pieces, NewFileAccess newFileMode,
                    const std::stop_token& stop)
{
    // A record file that is a link to somebody's own copy stays a link: the write goes to its target.
    const QFileInfo given(path);
    const QString target = given.isSymLink() && !given.canonicalFilePath().isEmpty() ? given.canonicalFilePath() : path;
    if (firstWriteOf(target))
        sweepInterruptedWholeFileWrites(target);
    const QByteArray encodedTarget = QFile::encodeName(target);
    struct stat old {};
    const bool isNew = ::stat(encodedTarget.constData(), &old) != 0;
    // The new contents keep an existing file's mode; a new file gets the usual one, or the owner's alone.
    const mode_t mode = !isNew                                     ? (old.st_mode & 07777)
                        : newFileMode == NewFileAccess::ownerOnly ? kPrivateFileMode
                                                                  : 0666;
    const QByteArray temporary =
        QFile::encodeName(QFileInfo(target).absoluteDir().filePath(temporaryNameFor(QFileInfo(target).fileName())));
    const int descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0)
        fail(path, errno);
    const auto abandon = [&](int savedErrno) {
        ::close(descriptor);
        ::unlink(temporary.constData());
        fail(path, savedErrno);
    };
    // The umask narrowed a kept mode at creation; the old file's mode is what it had.
    if (!isNew && ::fchmod(descriptor, mode) != 0)
        abandon(errno);
    // The pieces one after another, in steps of several pieces each, gathered into one call: the
    // record file comes in thousands of pieces, and a call into the kernel for each costs the
    // writing thread more than the copy of its bytes. A short write (a full disk, a file size
    // limit) shows in its count, and a write that may be stopped looks at its token between steps.
    std::array<iovec, kPiecesPerStep> step{};
    // Where the bytes not yet written start: their piece, and how far into it.
    std::size_t piece = 0;
    qsizetype into = 0;
    off_t total = 0;
    // Where the bytes not yet sent on to the disk start.
    off_t unsent = 0;
    // The disk is waited for a few steps at a time, so that a write told to stop need not wait
    // for a whole file's, and the sync at the end has little left to do.
    constexpr off_t kFlushBytes = off_t(kStepBytes) * kStepsPerFlush;
    // Where the bytes the disk may not have yet start, and whether the file system can tell.
    off_t flushed = 0;
    bool canFlush = true;
    // Waits for the disk to have the bytes up to `end`, then lets go of the memory that held
    // them: the file is not read back, and a record file's worth of memory found afresh at each
    // save, hundreds of megabytes, costs the writing thread and pushes out what other programs
    // keep. A file system that cannot flush a range leaves it all to the sync. A disk that failed
    // to take the bytes fails the write here: the kernel reports that failure to this call alone,
    // and the sync after it would find nothing wrong.
    const auto flushUpTo = [&](off_t end) {
        while (canFlush && flushed < end) {
            const off_t length = std::min(end - flushed, kFlushBytes);
            if (::sync_file_range(descriptor, flushed, length,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
                != 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EINVAL && errno != ESPIPE && errno != ENOSYS && errno != EOPNOTSUPP)
                    abandon(errno);
                canFlush = false;
                return;
            }
            ::posix_fadvise(descriptor, flushed, length, POSIX_FADV_DONTNEED);
            flushed += length;
        }
    };
    while (true) {
        while (piece < pieces.size() && into == pieces[piece].size()) {
            ++piece;
            into = 0;
        }
        if (piece == pieces.size())
            break;
        if (stop.stop_requested())
            abandon(ECANCELED);
        // As many of the next pieces as fit in a step, the last one cut where the step ends.
        std::size_t used = 0;
        std::size_t stepBytes = 0;
        for (std::size_t next = piece; next < pieces.size() && used < step.size() && stepBytes < kStepBytes; ++next) {
            const qsizetype from = next == piece ? into : 0;
            const std::size_t length = std::min(std::size_t(pieces[next].size() - from), kStepBytes - stepBytes);
            if (length == 0)
                continue;
            step[used++] = {const_cast<char*>(pieces[next].data() + from), length};
            stepBytes += length;
        }
        const ssize_t count = ::writev(descriptor, step.data(), int(used));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            abandon(count < 0 ? errno : 0);
        total += count;
        for (std::size_t left = std::size_t(count); left > 0;) {
            const std::size_t rest = std::size_t(pieces[piece].size() - into);
            if (left < rest) {
                into += qsizetype(left);
                break;
            }
            left -= rest;
            ++piece;
            into = 0;
        }
        // Each step goes on to the disk once it is written, so that the disk works while the
        // rest is written; the writing waits for it when it falls a few steps behind.
        if (total - unsent >= off_t(kStepBytes)) {
            ::sync_file_range(descriptor, unsent, total - unsent, SYNC_FILE_RANGE_WRITE);
            unsent = total;
        }
        if (total - flushed >= 2 * kFlushBytes)
            flushUpTo(total - kFlushBytes);
    }
    while (canFlush && flushed < total) {
        if (stop.stop_requested())
            abandon(ECANCELED);
        flushUpTo(std::min(total, flushed + kFlushBytes));
    }
    if (stop.stop_requested())
        abandon(ECANCELED);
    // A disk that cannot keep the bytes must not have them renamed over the old file. A file
    // system without syncing has nothing to report.
    if (::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        abandon(errno);
    if (::close(descriptor) != 0) {
        const int savedErrno = errno;
        ::unlink(temporary.constData());
        fail(path, savedErrno);
    }
    // The rename over the old file; on failure the temporary goes and the old file stays.
    if (::rename(temporary.constData(), encodedTarget.constData()) != 0) {
        const int savedErrno = errno;
        ::unlink(temporary.constData());
        fail(path, savedErrno);
    }
    syncParentFolder(target);
}

} // namespace quillfern
