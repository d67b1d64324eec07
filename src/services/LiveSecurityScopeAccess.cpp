/*
 * Makes and resolves bookmarks as self-describing blobs. recordOf canonicalises a file URL with
 * realpath and reads the identity (volume, inode, birth time, kind) of the item and of its parent
 * folder. BookmarkRecord::encoded writes these big-endian after a magic tag, a version and a flag
 * byte, and decode refuses any blob that does not match that layout exactly. resolveBookmark
 * decodes a blob, then locate tries the recorded path, then the same inode inside the recorded
 * parent folder, then a folder recreated under its old name; an item found anywhere but its exact
 * recorded identity at its path is stale and gets a fresh bookmark inside a start/stop access
 * bracket. Access itself only counts starts and stops.
 */
#include "services/LiveSecurityScopeAccess.h"

#include "platform/FileIdentityReader.h"
#include "platform/FileSystemError.h"
#include "platform/VolumeKey.h"
#include "records/FilenameRules.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <dirent.h>

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillfern {

namespace {

// Every blob begins with these four bytes; decode refuses any other start.
constexpr char kMagic[4] = {'Q', 'F', 'B', 'M'};
// decode accepts only this exact version.
constexpr quint8 kVersion = 1;
constexpr quint8 kHasBirthTime = 0x1;
constexpr quint8 kIsDirectory = 0x2;
// The parent's birth time follows the parent's inode; blobs without it end there.
constexpr quint8 kHasParentBirthTime = 0x4;
// decode refuses a longer volume name before allocating room for it.
constexpr quint32 kMaximumVolumeLength = 256;

// A 32-bit length, then the raw bytes with no terminator; readBytes reads this same shape.
void writeBytes(QDataStream& out, const QByteArray& bytes)
{
    out << static_cast<quint32>(bytes.size());
    out.writeRawData(bytes.constData(), static_cast<int>(bytes.size()));
}

// The length is checked against both the caller's limit and the bytes left in the stream before
// resizing, so a length above the limit, or above what remains, fails instead of allocating that
// much.
bool readBytes(QDataStream& in, quint32 limit, QByteArray& bytes)
{
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok || length > limit || length > in.device()->bytesAvailable())
        return false;
    bytes.resize(static_cast<qsizetype>(length));
    return in.readRawData(bytes.data(), static_cast<int>(length)) == static_cast<int>(length);
}

// Path bytes that name a file and survive Qt's decoding unchanged; others cannot be resolved.
std::optional<QString> pathFromBytes(const QByteArray& bytes)
{
    // An embedded NUL would cut the path short in every C call that later uses it.
    if (bytes.contains('\0'))
        return std::nullopt;
    const QString path = QFile::decodeName(bytes);
    // The round trip catches bytes that Qt's decoding would replace, whose re-encoded form would
    // name a different file; relative paths are refused too.
    if (QFile::encodeName(path) != bytes || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

bool sameItem(const BookmarkRecord& record, const RawFileIdentity& found)
{
    // A different volume or inode means a different item, whatever its name.
    if (!isSameVolume(found.volume, record.volume) || found.inode != record.inode)
        return false;
    if (record.isDirectory != (found.kind == RawFileIdentity::Kind::directory))
        return false;
    // An inode number is reused after deletion; the birth time tells the new file apart.
    if (record.birthTime && found.birthTime && *record.birthTime != *found.birthTime)
        return false;
    // One side having a birth time and the other lacking it also counts as a different item.
    if (record.birthTime.has_value() != found.birthTime.has_value())
        return false;
    return true;
}

QString joinPath(const QString& folder, const QString& name)
{
    // Example: folder "/" with name "a" gives "/a", not "//a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

// Fields are written in exactly the order decode reads them. The birth time slot is always present
// (0.0 when absent), and only the flag says whether it counts; the parent's birth time is appended
// only when its flag is set.
QByteArray BookmarkRecord::encoded() const
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    // Set the same way on both sides, so that each double takes eight bytes in the blob.
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out.writeRawData(kMagic, 4);
    quint8 flags = 0;
    if (birthTime)
        flags |= kHasBirthTime;
    if (isDirectory)
        flags |= kIsDirectory;
    if (parentBirthTime)
        flags |= kHasParentBirthTime;
    out << kVersion << flags;
    writeBytes(out, QFile::encodeName(path));
    writeBytes(out, volume.toUtf8());
    out << static_cast<quint64>(inode);
    out << (birthTime ? birthTime->secondsSinceReferenceDate : 0.0);
    out << static_cast<qint64>(size);
    writeBytes(out, QFile::encodeName(parentPath));
    out << static_cast<quint64>(parentInode);
    if (parentBirthTime)
        out << parentBirthTime->secondsSinceReferenceDate;
    return blob;
}

std::optional<BookmarkRecord> BookmarkRecord::decode(const QByteArray& blob)
{
    QDataStream in(blob);
    in.setByteOrder(QDataStream::BigEndian);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    char magic[4];
    // A blob shorter than four bytes, or with any other start, is no bookmark.
    if (in.readRawData(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0)
        return std::nullopt;
    quint8 version = 0;
    quint8 flags = 0;
    in >> version >> flags;
    // Unknown flag bits make the blob unreadable: for example, flags 0x8 give none.
    if (in.status() != QDataStream::Ok || version != kVersion || (flags & ~(kHasBirthTime | kIsDirectory | kHasParentBirthTime)) != 0)
        return std::nullopt;
    BookmarkRecord record;
    QByteArray path;
    QByteArray volume;
    QByteArray parent;
    quint64 inode = 0;
    quint64 parentInode = 0;
    double birth = 0;
    qint64 size = 0;
    // A path longer than PATH_MAX or a volume name longer than kMaximumVolumeLength fails here.
    if (!readBytes(in, PATH_MAX, path) || !readBytes(in, kMaximumVolumeLength, volume))
        return std::nullopt;
    in >> inode >> birth >> size;
    if (in.status() != QDataStream::Ok || !readBytes(in, PATH_MAX, parent))
        return std::nullopt;
    in >> parentInode;
    double parentBirth = 0;
    if (flags & kHasParentBirthTime)
        in >> parentBirth;
    // Trailing bytes are refused as well: a blob must end right after the last field its flags
    // announce.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    const auto itemPath = pathFromBytes(path);
    const auto parentPath = pathFromBytes(parent);
    if (!itemPath || !parentPath)
        return std::nullopt;
    record.path = *itemPath;
    record.parentPath = *parentPath;
    // Stateless decoding: invalid UTF-8 sets hasError, and an embedded NUL is refused separately.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    record.volume = utf8.decode(volume);
    if (utf8.hasError() || volume.contains('\0'))
        return std::nullopt;
    record.inode = inode;
    if (flags & kHasBirthTime) {
        // A NaN or infinite time is refused rather than stored.
        if (!std::isfinite(birth))
            return std::nullopt;
        record.birthTime = Date{birth};
    }
    record.size = size;
    record.isDirectory = (flags & kIsDirectory) != 0;
    record.parentInode = parentInode;
    if (flags & kHasParentBirthTime) {
        if (!std::isfinite(parentBirth))
            return std::nullopt;
        record.parentBirthTime = Date{parentBirth};
    }
    return record;
}

// realpath resolves every link and needs the item to exist; its errno is thrown as it is.
BookmarkRecord LiveSecurityScopeAccess::recordOf(const QUrl& url)
{
    if (!url.isLocalFile())
        throw FileSystemError{EINVAL, url.toString()};
    const QString given = url.toLocalFile();
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(given).constData(), resolved))
        throw FileSystemError{errno, given};
    const QString path = QFile::decodeName(resolved);
    // Cleared first, so a failure that leaves errno unset is reported as ENOENT rather than as an
    // older code.
    errno = 0;
    const auto identity = readRawFileIdentity(path);
    if (!identity)
        throw FileSystemError{errno != 0 ? errno : ENOENT, path};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Example: "/a/b" gives parent "/a"; "/a" has its slash at index 0 and gives "/"; "/" itself
    // also gives "/".
    const QString parentPath = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const auto parent = readRawFileIdentity(parentPath);
    if (!parent)
        throw FileSystemError{errno != 0 ? errno : ENOENT, parentPath};

    BookmarkRecord record;
    record.path = path;
    record.volume = identity->volume;
    record.inode = identity->inode;
    record.birthTime = identity->birthTime;
    record.size = identity->size;
    record.isDirectory = identity->kind == RawFileIdentity::Kind::directory;
    record.parentPath = parentPath;
    record.parentInode = parent->inode;
    record.parentBirthTime = parent->birthTime;
    return record;
}

QByteArray LiveSecurityScopeAccess::makeBookmark(const QUrl& url)
{
    return recordOf(url).encoded();
}

// isStale stays false only when the item still has its full recorded identity at its recorded
// path.
std::optional<QUrl> LiveSecurityScopeAccess::locate(const BookmarkRecord& record, bool& isStale) const
{
    isStale = false;
    const auto atPath = readRawFileIdentity(record.path);
    if (atPath && sameItem(record, *atPath))
        return QUrl::fromLocalFile(record.path);

    // Renamed within its folder: the folder must still be the one recorded. Where file numbers do
    // not last, a number found again may be a copy's, or another file's: no rename is followed.
    const auto parent = record.isDirectory || keepsFileNumbers(record.volume) ? readRawFileIdentity(record.parentPath)
                                                                              : std::nullopt;
    // The folder must be a directory with the recorded inode on the recorded volume; its birth
    // time is not compared here.
    if (parent && parent->kind == RawFileIdentity::Kind::directory && parent->inode == record.parentInode
        && isSameVolume(parent->volume, record.volume)) {
        // closedir runs when the pointer leaves scope, on every return out of the loop.
        const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(QFile::encodeName(record.parentPath).constData()),
                                                          &::closedir);
        if (folder) {
            int scanned = 0;
            while (const dirent* entry = ::readdir(folder.get())) {
                // A huge folder is scanned at most this far; past it the rename search gives up.
                if (++scanned > kMaximumScannedEntries)
                    break;
                // Comparing the entry's number costs no extra system call; only entries whose
                // number matches are examined further.
                if (entry->d_ino != record.inode)
                    continue;
                const QString name = QFile::decodeName(entry->d_name);
                // Our own hidden names hold a file only for the length of a step (the old image
                // of a replacement before it goes to the Trash): never the place it was moved to.
                if (name == QLatin1String(".") || name == QLatin1String("..") || isOwnHiddenName(name))
                    continue;
                const QString candidate = joinPath(record.parentPath, name);
                const auto found = readRawFileIdentity(candidate);
                // The entry's number alone does not decide: the full identity, including kind and
                // birth time, must match.
                if (found && sameItem(record, *found)) {
                    isStale = true;
                    return QUrl::fromLocalFile(candidate);
                }
            }
        }
    }

    // A folder deleted and made again under its old name is still the folder meant.
    if (record.isDirectory && atPath && atPath->kind == RawFileIdentity::Kind::directory) {
        // Only a directory is followed this way: any folder now at its old path is accepted,
        // whatever its inode.
        isStale = true;
        return QUrl::fromLocalFile(record.path);
    }
    return std::nullopt;
}

SecurityScopeAccess::Resolution LiveSecurityScopeAccess::staleResolution(const QUrl& url)
{
    // Stale from the start; refreshedBookmark stays none when making a fresh bookmark throws.
    Resolution resolution{url, true, std::nullopt};
    const bool accessing = startAccessing(url);
    try {
        resolution.refreshedBookmark = makeBookmark(url);
    } catch (const FileSystemError&) {
        // The URL still serves; the old bookmark stays until a later renewal succeeds.
    }
    // The bracket is closed only when it was opened; startAccessing here always returns true, so
    // starts_ and stops_ each rise by one.
    if (accessing)
        stopAccessing(url);
    return resolution;
}

std::optional<SecurityScopeAccess::Resolution> LiveSecurityScopeAccess::resolveBookmark(const QByteArray& bookmark)
{
    const auto record = BookmarkRecord::decode(bookmark);
    if (!record)
        return std::nullopt;
    bool isStale = false;
    const auto url = locate(*record, isStale);
    if (!url)
        return std::nullopt;
    // An item at its recorded path keeps its old bookmark; no fresh one is made.
    if (!isStale)
        return Resolution{*url, false, std::nullopt};
    return staleResolution(*url);
}

std::optional<SecurityScopeAccess::Recorded> LiveSecurityScopeAccess::recorded(const QByteArray& bookmark) const
{
    const auto record = BookmarkRecord::decode(bookmark);
    if (!record)
        return std::nullopt;
    // Built from the blob alone without touching the disk; a parentInode of 0 is treated as no
    // parent recorded, and the parent is given the item's own volume.
    Recorded recorded{record->path, FolderIdentity{record->volume, record->inode, record->birthTime},
                      record->isDirectory, std::nullopt};
    // A file and the folder holding it lie on one volume.
    if (record->parentInode != 0)
        recorded.parent = FolderIdentity{record->volume, record->parentInode, record->parentBirthTime};
    return recorded;
}

bool LiveSecurityScopeAccess::startAccessing(const QUrl&)
{
    // Atomic counters, so calls from several threads are all counted.
    ++starts_;
    return true;
}

void LiveSecurityScopeAccess::stopAccessing(const QUrl&)
{
    ++stops_;
}

} // namespace quillfern
