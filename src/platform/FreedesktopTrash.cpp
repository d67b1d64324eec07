#include "platform/FreedesktopTrash.h"

#include "platform/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <optional>
#include <tuple>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

namespace {

// Names tried for one item before the Trash counts as full of its namesakes.
constexpr int kNameAttempts = 1000;
// The longest name a folder entry may have, in bytes.
constexpr qsizetype kNameMax = NAME_MAX;
// Longer paths than this are not climbed: no real folder is this deep.
constexpr int kMostFolderLevels = PATH_MAX / 2;

const QByteArray kInfoSuffix = QByteArrayLiteral(".trashinfo");

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray cleanPathOf(const QByteArray& path)
{
    return QFile::encodeName(QDir::cleanPath(QFile::decodeName(path)));
}

// Without a Trash of ours on the volume, these refusals mean there is none to be had there.
bool meansNoTrash(int code)
{
    return code == EROFS || code == EACCES || code == EPERM || code == EXDEV;
}

// A failure while making or writing into a Trash folder.
[[noreturn]] void failInTrash(int code, const QString& item)
{
    if (meansNoTrash(code))
        throw NoTrashError{code, item};
    throw FileSystemError{code, item};
}

// A failure of the move itself: only these say the Trash, not the item's folder, is at fault.
[[noreturn]] void failMoving(int code, const QString& item)
{
    if (code == EXDEV || code == EROFS)
        throw NoTrashError{code, item};
    throw FileSystemError{code, item};
}

std::optional<dev_t> deviceOf(const QByteArray& path)
{
    struct stat status;
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return status.st_dev;
}

// The device of the folder at `path`, or of its nearest existing ancestor: a home Trash that is
// not made yet will be made on that volume.
std::optional<dev_t> deviceOfNearest(QByteArray path)
{
    for (int level = 0; level < kMostFolderLevels; ++level) {
        if (const std::optional<dev_t> device = deviceOf(path))
            return device;
        if (path == "/")
            break;
        path = parentOf(path);
    }
    return std::nullopt;
}

// Climbs from the folder `folder` (a path without symbolic links) while the folder above it gives
// the same `key`: the top of what the key tells apart.
template <class Key>
QByteArray topWhere(QByteArray folder, Key key)
{
    const auto own = key(folder);
    for (int level = 0; level < kMostFolderLevels && folder != "/"; ++level) {
        const QByteArray up = parentOf(folder);
        if (key(up) != own)
            break;
        folder = up;
    }
    return folder;
}

// The top folder of the volume that holds the folder `folder`.
QByteArray topOfVolume(const QByteArray& folder)
{
    return topWhere(folder, deviceOf);
}

// The mount that holds `path`, by its id; none where the kernel does not tell.
std::optional<std::uint64_t> mountOf(const QByteArray& path)
{
    struct statx status;
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID, &status) != 0 || (status.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    return status.stx_mnt_id;
}

// The top folder of the mount that holds the folder `folder`. Below a bind mount it is the bind's
// own top, where the volume's top lies above it, out of a rename's reach.
std::optional<QByteArray> topOfMount(const QByteArray& folder)
{
    if (!mountOf(folder))
        return std::nullopt;
    return topWhere(folder, mountOf);
}

// Makes a private folder unless one is there; returns 0 when a folder of `uid` is at the path
// (followed through a symbolic link only with `followLinks`), else the errno.
int ownedFolder(const QByteArray& path, uid_t uid, bool followLinks = false)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat status;
    if ((followLinks ? ::stat(path.constData(), &status) : ::lstat(path.constData(), &status)) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    if (status.st_uid != uid)
        return EPERM;
    return 0;
}

int ownedTrashFolders(const QByteArray& root, uid_t uid, bool followLinks = false)
{
    for (const QByteArray& folder : {root, root + "/files", root + "/info"}) {
        if (const int code = ownedFolder(folder, uid, followLinks))
            return code;
    }
    return 0;
}

// $topdir/.Trash/$uid, when the volume's administrator made a shared, sticky .Trash.
std::optional<QByteArray> sharedVolumeTrash(const QByteArray& top, uid_t uid)
{
    const QByteArray shared = (top == "/" ? QByteArray() : top) + "/.Trash";
    struct stat status;
    if (::lstat(shared.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || (status.st_mode & S_ISVTX) == 0)
        return std::nullopt;
    const QByteArray own = shared + '/' + QByteArray::number(uid);
    if (ownedTrashFolders(own, uid) != 0)
        return std::nullopt;
    return own;
}

// Whether the folder's file system keeps the permission bits it is given. vfat, exFAT and the like
// show every entry with the modes their mount options fix: a chmod there is refused or does not
// stick. The probe leaves the folder's mode as it found it.
bool keepsModes(const QByteArray& folder, const struct stat& found)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat status;
    bool keeps = true;
    if (::fstat(fd, &status) == 0 && status.st_dev == found.st_dev && status.st_ino == found.st_ino) {
        if (::fchmod(fd, 0700) != 0) {
            keeps = errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS;
        } else {
            keeps = ::fstat(fd, &status) == 0 && (status.st_mode & 07777) == 0700;
            if (keeps)
                (void)::fchmod(fd, found.st_mode & 07777);
        }
    }
    ::close(fd);
    return keeps;
}

// $topdir/.Trash-$uid: made 0700, or used as it is only when it is exactly that, or when the file
// system cannot store modes at all.
QByteArray ownVolumeTrash(const QByteArray& top, uid_t uid, const QString& item)
{
    const QByteArray own = (top == "/" ? QByteArray() : top) + "/.Trash-" + QByteArray::number(uid);
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        failInTrash(errno, item);
    struct stat status;
    if (::lstat(own.constData(), &status) != 0)
        failInTrash(errno, item);
    // Someone else's folder, or a link to one, would receive the person's files: not ours to use.
    if (!S_ISDIR(status.st_mode) || status.st_uid != uid)
        throw NoTrashError{EPERM, item};
    // Where modes are kept, a folder of ours that others may enter is not a private Trash. Where
    // they are not (a removable drive's vfat or exFAT), every folder shows the mount's mode, and
    // the owner is all there is to go by.
    if ((status.st_mode & 07777) != 0700 && keepsModes(own, status))
        throw NoTrashError{EPERM, item};
    if (const int code = ownedTrashFolders(own, uid))
        failInTrash(code, item);
    return own;
}

// The name in the Trash: the item's own, numbered from the second attempt on, shortened so that
// its info file's name still fits a folder entry. Bytes that are not UTF-8 become U+FFFD here;
// the info file keeps the exact original path.
QString candidateName(const QString& base, int attempt)
{
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? base.left(dot) : base;
    QString extension = dot > 0 ? base.mid(dot) : QString();
    const QString number = attempt == 0 ? QString() : QStringLiteral(" (%1)").arg(attempt + 1);
    const auto fits = [&] {
        return QFile::encodeName(stem + number + extension).size() + kInfoSuffix.size() <= kNameMax;
    };
    while (!fits() && !stem.isEmpty())
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    while (!fits() && !extension.isEmpty())
        extension.chop(1);
    return stem + number + extension;
}

QByteArray infoText(const QByteArray& recordedPath, const QDateTime& deleted)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + recordedPath.toPercentEncoding("/")
        + QByteArrayLiteral("\nDeletionDate=")
        + deleted.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

// Renames without replacing; returns 0 or the errno. The info file published first reserves the
// name in files/ for this item, as every Trash user reserves its names: where the flag is not
// supported, a hard link takes the name, and where links are not either, a plain rename does.
// No empty stand-in is ever made there, so an interruption cannot leave an empty entry behind.
int moveIn(const QByteArray& from, const QByteArray& to, const FileSystemCalls& calls)
{
    if (calls.renameNoReplace(from.constData(), to.constData()) == 0)
        return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
        return code;
    if (calls.link(from.constData(), to.constData()) == 0)
        return ::unlink(from.constData()) == 0 ? 0 : errno;
    const int linkCode = errno;
    if (linkCode != EPERM && linkCode != EINVAL && linkCode != ENOSYS && linkCode != EOPNOTSUPP)
        return linkCode;
    struct stat taken;
    if (::lstat(to.constData(), &taken) == 0)
        return EEXIST;
    return calls.rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

void syncFolder(const QByteArray& folder, const FileSystemCalls& calls)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Best effort: the item is in the Trash either way, and some file systems refuse this.
    calls.fsync(fd);
    ::close(fd);
}

} // namespace

FreedesktopTrash::Environment FreedesktopTrash::Environment::live()
{
    Environment environment;
    environment.homeTrash = QFile::encodeName(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"));
    environment.uid = ::getuid();
    environment.now = [] { return QDateTime::currentDateTime(); };
    return environment;
}

FreedesktopTrash::FreedesktopTrash(Environment environment)
    : environment_(std::move(environment))
{
}

QByteArray FreedesktopTrash::trash(const QByteArray& path) const
{
    return trashAs(path, path);
}

QByteArray FreedesktopTrash::trashAs(const QByteArray& path, const QByteArray& recordedAs) const
{
    const QString shown = QFile::decodeName(path);
    struct stat item;
    if (::lstat(path.constData(), &item) != 0)
        throw FileSystemError{errno, shown};
    const QByteArray base = baseNameOf(recordedAs);
    if (base.isEmpty() || base == "." || base == ".." || baseNameOf(path).isEmpty())
        throw FileSystemError{EINVAL, shown};
    // Restore puts the item back where the info file says: the folder of `recordedAs`, which must
    // be the item's own folder (the same volume, and a path the person knows).
    if (recordedAs != path && parentOf(recordedAs) != parentOf(path))
        throw FileSystemError{EINVAL, shown};

    // The entry lives in its folder: that folder's volume decides the Trash.
    char* resolved = ::realpath(parentOf(path).constData(), nullptr);
    if (!resolved)
        throw FileSystemError{errno, shown};
    const QByteArray folder(resolved);
    std::free(resolved);
    const std::optional<dev_t> device = deviceOf(folder);
    if (!device)
        throw FileSystemError{errno, shown};

    const uid_t uid = environment_.uid;
    const QByteArray entry = folder + '/' + base;
    // A volume's Trash records paths from the volume's top, so that it can be mounted elsewhere.
    const auto volumeTrash = [&](const QByteArray& top) {
        const std::optional<QByteArray> shared = sharedVolumeTrash(top, uid);
        return Place{shared ? *shared : ownVolumeTrash(top, uid, shown), entry.mid(top == "/" ? 1 : top.size() + 1)};
    };
    QByteArray triedTop;
    try {
        if (deviceOfNearest(environment_.homeTrash) == device) {
            QDir().mkpath(QFile::decodeName(parentOf(environment_.homeTrash)));
            if (const int code = ownedTrashFolders(environment_.homeTrash, uid, true))
                failInTrash(code, shown);
            return moveIntoTrash(Place{environment_.homeTrash, recordedAs.startsWith('/') ? recordedAs : entry}, path, base, shown);
        }
        triedTop = topOfVolume(folder);
        return moveIntoTrash(volumeTrash(triedTop), path, base, shown);
    } catch (const NoTrashError& error) {
        if (error.code != EXDEV)
            throw;
    }
    // The folder is reached through a bind mount: the Trash chosen by the volume lies on another
    // mount, and a rename cannot leave its own. The bind's own top holds a Trash within reach.
    const std::optional<QByteArray> top = topOfMount(folder);
    if (!top || *top == triedTop)
        throw NoTrashError{EXDEV, shown};
    return moveIntoTrash(volumeTrash(*top), path, base, shown);
}

QByteArray FreedesktopTrash::moveIntoTrash(const Place& place, const QByteArray& path, const QByteArray& base,
                                           const QString& shown) const
{
    const QByteArray& root = place.root;
    const QByteArray info = infoText(place.recordedPath, environment_.now());
    const QString infoFolder = QFile::decodeName(root + "/info");
    const CopiedFileAttributes privateNow{0600, {0, UTIME_NOW}, {0, UTIME_NOW}, std::nullopt};
    const QString name = QFile::decodeName(base);
    std::optional<NoReplaceWrite> write;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = candidateName(name, attempt);
        const QByteArray trashed = root + "/files/" + QFile::encodeName(candidate);
        struct stat taken;
        if (::lstat(trashed.constData(), &taken) == 0)
            continue;
        try {
            if (!write)
                write.emplace(infoFolder, info, environment_.writeCalls, privateNow);
            if (!write->publish(candidate + QString::fromLatin1(kInfoSuffix)))
                continue;
        } catch (const FileSystemError& error) {
            failInTrash(error.code, shown);
        }
        const QByteArray infoPath = QFile::encodeName(write->publishedPath());
        // A published writer is spent; a namesake that appeared meanwhile needs a new one.
        write.reset();
        const int code = moveIn(path, trashed, environment_.calls);
        if (code == 0) {
            syncFolder(root + "/files", environment_.calls);
            return trashed;
        }
        ::unlink(infoPath.constData());
        if (code != EEXIST)
            failMoving(code, shown);
    }
    throw FileSystemError{EEXIST, shown};
}

void FreedesktopTrash::restore(const QByteArray& trashedPath, const QByteArray& destination) const
{
    // A restore puts an item back at its own path, whose empty stand-in the replacement's settling
    // knows; a note beside the source would be left in the Trash.
    moveWithoutReplacing(QFile::decodeName(trashedPath), QFile::decodeName(destination), environment_.calls,
                         ReservationNote::none);
    // The item is back; an info file left over would describe nothing.
    if (const QByteArray info = infoPathOf(trashedPath); !info.isEmpty())
        ::unlink(info.constData());
}

namespace {

// An info file is a few lines: anything longer is not one of ours.
constexpr qint64 kLongestInfo = 64 * 1024;

// What a file holds, when it is short enough to be an info file; none when it cannot be read.
std::optional<QByteArray> infoSizedText(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (file.size() > kLongestInfo || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(kLongestInfo);
}

// The Path= of an info file, decoded; empty when it has none or is not an info file at all.
QByteArray recordedPathIn(const QByteArray& infoPath)
{
    const QByteArray text = infoSizedText(infoPath).value_or(QByteArray());
    if (!text.startsWith("[Trash Info]\n"))
        return {};
    const qsizetype start = text.indexOf("\nPath=");
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf('\n', start + 1);
    return QByteArray::fromPercentEncoding(text.mid(start + 6, end < 0 ? -1 : end - start - 6));
}

} // namespace

std::map<QByteArray, FreedesktopTrash::Trashes> FreedesktopTrash::trashesOf(const std::vector<QByteArray>& folderPaths,
                                                                            bool homeTrashToo) const
{
    std::map<QByteArray, Trashes> roots;
    const std::optional<dev_t> homeDevice = deviceOfNearest(environment_.homeTrash);
    const QByteArray uidText = QByteArray::number(environment_.uid);
    const auto take = [&roots](const QByteArray& root, const QByteArray& top, const QByteArray& given, const QByteArray& folder) {
        Trashes& trashes = roots.try_emplace(root, Trashes{top, {}}).first->second;
        trashes.folders.emplace(folder, given);
    };
    for (const QByteArray& folderPath : folderPaths) {
        char* resolved = ::realpath(folderPath.constData(), nullptr);
        if (!resolved)
            continue;
        const QByteArray folder(resolved);
        std::free(resolved);
        const std::optional<dev_t> device = deviceOf(folder);
        if (!device)
            continue;
        if (homeDevice == device) {
            take(environment_.homeTrash, QByteArray(), folderPath, folder);
        } else {
            const QByteArray top = topOfVolume(folder);
            const QByteArray base = top == "/" ? QByteArray() : top;
            take(base + "/.Trash/" + uidText, base, folderPath, folder);
            take(base + "/.Trash-" + uidText, base, folderPath, folder);
            if (homeTrashToo && !environment_.homeTrash.isEmpty())
                take(environment_.homeTrash, QByteArray(), folderPath, folder);
        }
    }
    return roots;
}

void FreedesktopTrash::sweepInterrupted(const std::vector<QByteArray>& folderPaths) const
{
    // Folders on one volume share its Trashes: each info folder is read once for all of them.
    const std::map<QByteArray, Trashes> roots = trashesOf(folderPaths);
    for (const auto& [root, swept] : roots) {
        const QByteArray& top = swept.top;
        const std::multimap<QByteArray, QByteArray>& folders = swept.folders;
        const QString info = QFile::decodeName(root + "/info");
        struct stat status;
        if (::lstat(QFile::encodeName(info).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != environment_.uid)
            continue;
        // Where the volume has neither unnamed temporaries nor links, an info file is copied into
        // its name from a hidden temporary of ours that holds all of it: an info file cut short
        // there is empty or a beginning of that text, which proves it ours whatever it names.
        std::vector<QByteArray> unfinished;
        for (const QString& write : interruptedWrites(info)) {
            if (std::optional<QByteArray> text = infoSizedText(QFile::encodeName(write)))
                unfinished.push_back(std::move(*text));
        }
        sweepInterruptedWrites(info);
        const auto isCutShortCopy = [&unfinished](const QByteArray& infoPath) {
            const std::optional<QByteArray> text = infoSizedText(infoPath);
            return text && std::any_of(unfinished.begin(), unfinished.end(), [&](const QByteArray& whole) {
                       return whole.startsWith(*text);
                   });
        };
        const QStringList names = QDir(info).entryList({QStringLiteral("*") + QString::fromLatin1(kInfoSuffix)},
                                                       QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            const QByteArray infoPath = QFile::encodeName(info + QLatin1Char('/') + name);
            const QByteArray item = root + "/files/" + QFile::encodeName(name).chopped(kInfoSuffix.size());
            if (::lstat(item.constData(), &status) == 0 || errno != ENOENT)
                continue;
            QByteArray recorded = recordedPathIn(infoPath);
            if (!recorded.isEmpty() && !recorded.startsWith('/'))
                recorded = top + '/' + recorded;
            if ((!recorded.isEmpty() && folders.contains(parentOf(recorded))) || isCutShortCopy(infoPath))
                ::unlink(infoPath.constData());
        }
    }
}

std::map<QByteArray, std::vector<QByteArray>> FreedesktopTrash::trashedFrom(const std::vector<QByteArray>& paths) const
{
    // An item's info file is named after the name it took in files/: its own, or that name
    // numbered or shortened. The first bytes of its stem are enough to pass over the others
    // without reading them, however full the Trash.
    constexpr qsizetype kNamePrefix = 32;
    std::vector<QByteArray> folders;
    std::set<QByteArray> seen;
    for (const QByteArray& path : paths) {
        const QByteArray folder = parentOf(cleanPathOf(path));
        if (seen.insert(folder).second)
            folders.push_back(folder);
    }
    std::map<QByteArray, std::vector<QByteArray>> found;
    for (const auto& [root, trashes] : trashesOf(folders, true)) {
        // The Paths an info file may record for each item asked for, made absolute.
        std::map<QByteArray, QByteArray> resolvedFolders;
        for (const auto& [resolved, given] : trashes.folders)
            resolvedFolders.emplace(given, resolved);
        std::multimap<QByteArray, QByteArray> asked;
        std::set<QByteArray> prefixes;
        for (const QByteArray& path : paths) {
            const QByteArray clean = cleanPathOf(path);
            const QByteArray name = baseNameOf(clean);
            const auto folder = resolvedFolders.find(parentOf(clean));
            if (name.isEmpty() || folder == resolvedFolders.end())
                continue;
            asked.emplace(clean, path);
            if (const QByteArray resolved = folder->second + '/' + name; resolved != clean)
                asked.emplace(resolved, path);
            const qsizetype dot = name.lastIndexOf('.');
            prefixes.insert((dot > 0 ? name.left(dot) : name).left(kNamePrefix));
        }
        if (asked.empty())
            continue;
        const QByteArray info = root + "/info";
        struct stat status;
        if (::lstat(info.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != environment_.uid)
            continue;
        const QStringList names = QDir(QFile::decodeName(info))
                                      .entryList({QStringLiteral("*") + QString::fromLatin1(kInfoSuffix)},
                                                 QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            const QByteArray encoded = QFile::encodeName(name);
            if (std::none_of(prefixes.begin(), prefixes.end(), [&](const QByteArray& prefix) { return encoded.startsWith(prefix); }))
                continue;
            QByteArray recorded = recordedPathIn(info + '/' + encoded);
            if (recorded.isEmpty())
                continue;
            if (!recorded.startsWith('/'))
                recorded = trashes.top + '/' + recorded;
            recorded = cleanPathOf(recorded);
            auto [first, last] = asked.equal_range(recorded);
            // The home Trash keeps a path as it was given: through a link, its folder resolves to
            // the one asked for.
            if (first == last) {
                if (char* resolved = ::realpath(parentOf(recorded).constData(), nullptr)) {
                    std::tie(first, last) = asked.equal_range(cleanPathOf(QByteArray(resolved) + '/' + baseNameOf(recorded)));
                    std::free(resolved);
                }
            }
            if (first == last)
                continue;
            const QByteArray item = root + "/files/" + encoded.chopped(kInfoSuffix.size());
            if (::lstat(item.constData(), &status) != 0 || !S_ISREG(status.st_mode))
                continue;
            for (auto at = first; at != last; ++at) {
                std::vector<QByteArray>& items = found[at->second];
                if (std::find(items.begin(), items.end(), item) == items.end())
                    items.push_back(item);
            }
        }
    }
    return found;
}

QByteArray FreedesktopTrash::infoPathOf(const QByteArray& trashedPath)
{
    const QByteArray files = parentOf(trashedPath);
    if (baseNameOf(files) != "files")
        return {};
    return parentOf(files) + "/info/" + baseNameOf(trashedPath) + kInfoSuffix;
}

} // namespace quillfern
