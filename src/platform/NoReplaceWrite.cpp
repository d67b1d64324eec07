/*
 * Writes a byte buffer as a new file in a folder without replacing anything already there. The
 * constructor opens the folder as a descriptor, then tries an unnamed O_TMPFILE file; when that is
 * refused as unsupported or with ENOENT, it writes a hidden temporary under a fresh UUID name
 * instead. Either way the data is written, given its attributes and synced before any final name
 * exists. publish() then links or renames the file into place, returning false on EEXIST so the
 * caller can try another name. discardTemporary() closes the file and unlinks a hidden name still
 * held, and runs on write failures, after publishing and in the destructor.
 */
#include "platform/NoReplaceWrite.h"

#include "platform/FileSystemError.h"

#include <QDir>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

namespace {

int closeKeepingErrno(int fd)
{
    // Keeps the errno of an earlier failure for code that still reads it after this cleanup close.
    const int saved = errno;
    const int result = ::close(fd);
    errno = saved;
    return result;
}

// Writes all of `data` to `fd`, gives it the attributes, if any, and syncs it; returns 0 or the
// errno of the first failure.
int writeAllAndSync(const NoReplaceWriteCalls& calls, int fd, const QByteArray& data,
                    const std::optional<CopiedFileAttributes>& attributes)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    // A short write advances p and shrinks left; EINTR retries the same remaining bytes.
    while (left > 0) {
        const ssize_t written = calls.write(fd, p, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += written;
        left -= written;
    }
    if (attributes) {
        // Before the mode: a change of owner clears the set-id bits.
        if (const auto& owner = attributes->owner; owner && ::fchown(fd, owner->first, owner->second) != 0) {
            // Without the right to give the file away (EPERM), only the group is tried, and its
            // failure is ignored, so a group we are not in leaves the file's group unchanged.
            if (errno != EPERM)
                return errno;
            (void)::fchown(fd, uid_t(-1), owner->second);
        }
        if (::fchmod(fd, attributes->permissions) != 0)
            return errno;
        const struct timespec times[2] = {attributes->accessed, attributes->modified};
        if (::futimens(fd, times) != 0)
            return errno;
    }
    // Synced before any name is given, so the final name never points at data still in flight.
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

const QByteArray kWritingPrefix = QByteArrayLiteral(".quillfern-writing-");
const QByteArray kWritingSuffix = QByteArrayLiteral(".tmp");

bool isValidName(const QByteArray& name)
{
    // Rejects names that could resolve outside the folder descriptor or name no file, such as "",
    // "..", or "a/b".
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// Errors that say the file system cannot do this kind of operation at all, rather than that it failed.
bool isUnsupported(int code)
{
    // These codes send the caller to its next fallback instead of failing the write.
    return code == EOPNOTSUPP || code == EINVAL || code == EISDIR || code == ENOSYS || code == EPERM
        || code == EXDEV;
}

} // namespace

CopiedFileAttributes CopiedFileAttributes::of(const struct stat& original)
{
    // The 07777 mask keeps permission, set-id and sticky bits and drops the file-type bits; owner
    // stays empty, so no fchown is attempted.
    return CopiedFileAttributes{static_cast<mode_t>(original.st_mode & 07777), original.st_atim, original.st_mtim, {}};
}

CopiedFileAttributes CopiedFileAttributes::replacing(const struct stat& original)
{
    // UTIME_NOW in tv_nsec makes futimens stamp the current time; tv_sec is then ignored.
    const struct timespec now {0, UTIME_NOW};
    return CopiedFileAttributes{static_cast<mode_t>(original.st_mode & 07777), now, now,
                                std::pair(original.st_uid, original.st_gid)};
}

const NoReplaceWriteCalls& NoReplaceWriteCalls::live()
{
    static const NoReplaceWriteCalls calls{
        [](int folderFd) { return ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); },
        [](int folderFd, const char* from, const char* to) {
            return ::renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE);
        },
        [](int folderFd, const char* from, const char* to) { return ::linkat(folderFd, from, folderFd, to, 0); },
        [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    };
    return calls;
}

NoReplaceWrite::NoReplaceWrite(const QString& folder, const QByteArray& data, const NoReplaceWriteCalls& calls,
                               std::optional<CopiedFileAttributes> attributes)
    : calls_(calls)
    , folder_(folder)
    , data_(data)
    , attributes_(attributes)
{
    const QByteArray folderPath = QFile::encodeName(folder);
    folderFd_ = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder without read permission can still serve as the base for *at calls through an O_PATH
    // descriptor.
    if (folderFd_ < 0 && errno == EACCES)
        folderFd_ = ::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        throw FileSystemError{errno, folder};

    fileFd_ = calls_.openAnonymous(folderFd_);
    if (fileFd_ >= 0) {
        anonymous_ = true;
        if (const int code = writeAllAndSync(calls_, fileFd_, data_, attributes_)) {
            discardTemporary();
            ::close(folderFd_);
            folderFd_ = -1;
            throw FileSystemError{code, folder};
        }
        return;
    }
    const int code = errno;
    // Any other refusal is a real failure. A throwing constructor runs no destructor, so folderFd_
    // is closed here by hand.
    if (!isUnsupported(code) && code != ENOENT) {
        ::close(folderFd_);
        folderFd_ = -1;
        throw FileSystemError{code, folder};
    }
    // Same reason: the folder descriptor must not outlive a constructor that throws.
    try {
        writeHiddenTemporary();
    } catch (...) {
        ::close(folderFd_);
        folderFd_ = -1;
        throw;
    }
}

void NoReplaceWrite::writeHiddenTemporary()
{
    // Up to 8 fresh UUID names; only EEXIST moves on to the next, and eight collisions throw
    // EEXIST.
    for (int attempt = 0; attempt < 8; ++attempt) {
        hiddenName_ = kWritingPrefix + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + kWritingSuffix;
        fileFd_ = ::openat(folderFd_, hiddenName_.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, creationMode());
        if (fileFd_ >= 0)
            break;
        if (errno != EEXIST) {
            const int code = errno;
            // Cleared so discardTemporary never unlinks a name this object failed to create.
            hiddenName_.clear();
            throw FileSystemError{code, folder_};
        }
    }
    if (fileFd_ < 0) {
        hiddenName_.clear();
        throw FileSystemError{EEXIST, folder_};
    }
    if (const int code = writeAllAndSync(calls_, fileFd_, data_, attributes_)) {
        discardTemporary();
        throw FileSystemError{code, folder_};
    }
}

void NoReplaceWrite::discardTemporary()
{
    if (fileFd_ >= 0) {
        closeKeepingErrno(fileFd_);
        fileFd_ = -1;
    }
    // Only a hidden temporary has a name to remove; an unnamed file vanishes with its last
    // descriptor.
    if (!hiddenName_.isEmpty()) {
        ::unlinkat(folderFd_, hiddenName_.constData(), 0);
        hiddenName_.clear();
    }
}

NoReplaceWrite::~NoReplaceWrite()
{
    discardTemporary();
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

bool NoReplaceWrite::publish(const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    const QString path = QDir(folder_).filePath(name);
    if (!isValidName(encoded))
        throw FileSystemError{EINVAL, path};
    // Publishing twice is refused: published() sets publishedPath_ and discardTemporary leaves
    // fileFd_ at -1.
    if (!publishedPath_.isEmpty() || fileFd_ < 0)
        throw FileSystemError{EINVAL, path};

    // Records the path, syncs the folder's entries, then drops the temporary. After a link this
    // unlinks the hidden name, leaving only the published one.
    auto published = [&] {
        publishedPath_ = path;
        ::fsync(folderFd_); // best effort: the name itself survives a crash
        discardTemporary();
        return true;
    };

    if (anonymous_) {
        // Gives the unnamed file its name; like any link, it fails with EEXIST rather than
        // replacing.
        if (::linkat(fileFd_, "", folderFd_, encoded.constData(), AT_EMPTY_PATH) == 0)
            return published();
        if (errno == EEXIST)
            return false;
        // AT_EMPTY_PATH needs a capability most processes lack; /proc gives the same link.
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fileFd_);
        if (::linkat(AT_FDCWD, procPath.constData(), folderFd_, encoded.constData(), AT_SYMLINK_FOLLOW) == 0)
            return published();
        if (errno == EEXIST)
            return false;
        throw FileSystemError{errno, path};
    }

    if (calls_.renameNoReplace(folderFd_, hiddenName_.constData(), encoded.constData()) == 0) {
        // The rename moved the hidden name away, so it is cleared before published() would unlink
        // the new file.
        hiddenName_.clear();
        return published();
    }
    if (errno == EEXIST)
        return false;
    if (!isUnsupported(errno))
        throw FileSystemError{errno, path};

    // Link, then published() unlinks the hidden name: a move that cannot replace.
    if (calls_.link(folderFd_, hiddenName_.constData(), encoded.constData()) == 0)
        return published();
    if (errno == EEXIST)
        return false;
    if (!isUnsupported(errno))
        throw FileSystemError{errno, path};

    // Neither rename without replacing nor hard links: create the name exclusively and copy the
    // data into it; a failure removes what was created, which nobody else can own.
    const int target =
        ::openat(folderFd_, encoded.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, creationMode());
    // O_EXCL above guarantees this file is new, so on failure below it can be removed without
    // touching anyone else's.
    if (target < 0) {
        if (errno == EEXIST)
            return false;
        throw FileSystemError{errno, path};
    }
    if (const int code = writeAllAndSync(calls_, target, data_, attributes_)) {
        ::close(target);
        ::unlinkat(folderFd_, encoded.constData(), 0);
        throw FileSystemError{code, path};
    }
    ::close(target);
    return published();
}

std::vector<QString> interruptedWrites(const QString& folder)
{
    std::vector<QString> found;
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return found;
    const QStringList names = QDir(folder).entryList({QString::fromLatin1(kWritingPrefix) + QLatin1Char('*')},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    constexpr qsizetype kUuidLength = 36;
    for (const QString& name : names) {
        const QByteArray encoded = QFile::encodeName(name);
        const QByteArray uuid = encoded.mid(kWritingPrefix.size(), kUuidLength);
        // Exact shape only: 19 bytes of prefix, 36 of UUID and 4 of suffix make 59 bytes, and the
        // middle must parse as a UUID.
        if (encoded.size() != kWritingPrefix.size() + kUuidLength + kWritingSuffix.size()
            || !encoded.endsWith(kWritingSuffix) || QUuid::fromString(QLatin1String(uuid)).isNull())
            continue;
        struct stat status {};
        // Not following symlinks and requiring a regular file keeps a link or folder with a
        // matching name out of the list and out of the sweep.
        if (::fstatat(folderFd, encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            found.push_back(QDir(folder).filePath(name));
    }
    ::close(folderFd);
    return found;
}

void sweepInterruptedWrites(const QString& folder)
{
    for (const QString& path : interruptedWrites(folder))
        ::unlink(QFile::encodeName(path).constData());
}

void writeFileWithoutReplacing(const QString& folder, const QString& name, const QByteArray& data)
{
    NoReplaceWrite write(folder, data);
    // A single-name write: a taken name, which publish reports as false, becomes an EEXIST error.
    if (!write.publish(name))
        throw FileSystemError{EEXIST, QDir(folder).filePath(name)};
}

} // namespace quillfern
