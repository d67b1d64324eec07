#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

// The system calls whose refusal sends the write down its other paths. The live set calls the
// kernel; tests replace entries to take the paths of file systems without unnamed temporaries,
// renameat2(RENAME_NOREPLACE) or hard links, and to fail writes. Each returns what the system call
// returns and leaves errno set on failure.
struct NoReplaceWriteCalls {
    // openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
    std::function<int(int folderFd)> openAnonymous;
    // renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE)
    std::function<int(int folderFd, const char* from, const char* to)> renameNoReplace;
    // linkat(folderFd, from, folderFd, to, 0)
    std::function<int(int folderFd, const char* from, const char* to)> link;
    std::function<ssize_t(int fd, const void* data, size_t size)> write;

    static const NoReplaceWriteCalls& live();
};

// What a copy keeps of its original besides the bytes: the permission bits, so that a copy of a
// private file stays private, and the access and modification times. With `owner`, the file is
// given the original's owner and group as far as this process may (another user's file keeps
// ours, a group we are not in is left as it was).
struct CopiedFileAttributes {
    mode_t permissions = 0600;
    struct timespec accessed {};
    struct timespec modified {};
    std::optional<std::pair<uid_t, gid_t>> owner;

    static CopiedFileAttributes of(const struct stat& original);
    // The original's permissions and owner, with the times of now: new content in its place.
    static CopiedFileAttributes replacing(const struct stat& original);
};

// Writes bytes as a new file in a folder without ever replacing an existing file and without ever
// showing a partial file under the final name: the data is written and synced to an unnamed
// temporary file first (O_TMPFILE), which is then given its name with linkat. Where the file
// system has no unnamed temporaries (vfat, exfat, NFS) a hidden temporary is written instead and
// published with renameat2(RENAME_NOREPLACE), else with link and unlink, else by an exclusive
// copy that is removed again when it fails. Names are resolved against the folder's descriptor,
// so a name can never leave the folder.
//
// The data is written once, in the constructor; publish() may then try several names. Any
// failure throws FileSystemError with the errno; every failure and the destructor remove the
// temporary. With `attributes` the file gets them before it is synced and named (a named
// temporary is created private until then); without, it is created 0666 less the umask.
class NoReplaceWrite {
public:
    NoReplaceWrite(const QString& folder, const QByteArray& data,
                   const NoReplaceWriteCalls& calls = NoReplaceWriteCalls::live(),
                   std::optional<CopiedFileAttributes> attributes = std::nullopt);
    ~NoReplaceWrite();
    NoReplaceWrite(const NoReplaceWrite&) = delete;
    NoReplaceWrite& operator=(const NoReplaceWrite&) = delete;

    // Gives the written data the name `name` in the folder. Returns false when the name is taken
    // (nothing changes then), true once published; throws FileSystemError on any other failure.
    // A name with "/", or "." or "..", or an empty name throws EINVAL. Call it until it returns true.
    bool publish(const QString& name);

    // The folder's path joined with the published name (empty before publishing).
    QString publishedPath() const { return publishedPath_; }

private:
    // A named file holds the data before it has its attributes: private until then.
    mode_t creationMode() const { return attributes_ ? 0600 : 0666; }
    void writeHiddenTemporary();
    void discardTemporary();

    NoReplaceWriteCalls calls_;
    QString folder_;
    QByteArray data_;
    std::optional<CopiedFileAttributes> attributes_;
    int folderFd_ = -1;
    int fileFd_ = -1;
    bool anonymous_ = false;
    QByteArray hiddenName_;
    QString publishedPath_;
};

// The paths of what writes cut short left in `folder`: regular files named like the hidden
// temporaries above (".quillfern-writing-" and a UUID, ".tmp"), which no one else makes and nothing
// finished keeps. Each holds the whole of its data but where it was cut short while being written.
// Blocks; off the main thread.
std::vector<QString> interruptedWrites(const QString& folder);
// Removes them. Other names are left alone. Blocks; off the main thread.
void sweepInterruptedWrites(const QString& folder);

// Writes `data` as the new file `name` in `folder` (see NoReplaceWrite); throws FileSystemError,
// EEXIST when the name is taken.
void writeFileWithoutReplacing(const QString& folder, const QString& name, const QByteArray& data);

} // namespace quillfern
