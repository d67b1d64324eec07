/*
 * Reads a path's identity on Linux. It opens the path once with O_PATH, takes statx and fstatfs
 * from that one descriptor, and builds a RawFileIdentity. The volume key comes from the device
 * numbers, mount ID, file-system type and fsid. On failure it returns none and leaves errno
 * describing the failure.
 */
#include "platform/FileIdentityReader.h"

#include "platform/VolumeKey.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillfern {
namespace {

// Whole seconds are subtracted before the fraction is added, so nanoseconds survive in the double.
Date dateFromTimestamp(const struct statx_timestamp& stamp)
{
    const auto seconds = static_cast<long long>(stamp.tv_sec) - static_cast<long long>(Date::unixOffset);
    return Date{static_cast<double>(seconds) + static_cast<double>(stamp.tv_nsec) / 1e9};
}

// Only the type bits of stx_mode matter here; sockets, FIFOs and devices all become other.
RawFileIdentity::Kind identityKindOf(unsigned mode)
{
    if (S_ISREG(mode))
        return RawFileIdentity::Kind::regular;
    if (S_ISDIR(mode))
        return RawFileIdentity::Kind::directory;
    if (S_ISLNK(mode))
        return RawFileIdentity::Kind::symlink;
    return RawFileIdentity::Kind::other;
}

// The file system ID as sixteen hex digits. Reconciliation reads a file identity per record, nearly
// all on one volume: the last text made on this thread serves again.
QString fileSystemIdText(const int (&fsid)[2])
{
    // These are per-thread, so the cache needs no lock. An empty lastText forces formatting on
    // each thread's first call.
    thread_local int lastId[2] = {0, 0};
    thread_local QString lastText;
    if (lastText.isEmpty() || lastId[0] != fsid[0] || lastId[1] != fsid[1]) {
        // Each half is cast to unsigned so a negative half prints as eight hex digits rather than
        // with a minus sign.
        lastText = QString::asprintf("%08x%08x", static_cast<unsigned>(fsid[0]), static_cast<unsigned>(fsid[1]));
        lastId[0] = fsid[0];
        lastId[1] = fsid[1];
    }
    return lastText;
}

} // namespace

std::optional<RawFileIdentity> readRawFileIdentity(const QString& path, bool followLinks)
{
    // An empty path sets ENOENT itself, so callers that read errno see a missing entry.
    if (path.isEmpty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    const QByteArray encoded = QFile::encodeName(path);
    // O_PATH needs no read permission on the file. Without followLinks, O_NOFOLLOW makes a final
    // symlink open as the link itself.
    const int fd = ::open(encoded.constData(), O_PATH | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return std::nullopt;

    struct statx sx = {};
    const unsigned wanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_MTIME | STATX_MNT_ID;
    // AT_EMPTY_PATH makes statx describe the descriptor itself, so a rename between open and here
    // cannot swap files.
    const bool statOk = ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, wanted, &sx) == 0;
    struct statfs sf = {};
    const bool statfsOk = ::fstatfs(fd, &sf) == 0;
    // errno is saved before close and put back after it, so close cannot overwrite the reason a
    // stat call failed.
    const int statError = errno;
    ::close(fd);
    errno = statError;
    // Type and inode are required; birth time and mount ID are kept only when their mask bits are
    // set.
    if (!statOk || !(sx.stx_mask & STATX_TYPE) || !(sx.stx_mask & STATX_INO))
        return std::nullopt;

    RawFileIdentity identity;
    identity.kind = identityKindOf(sx.stx_mode);
    identity.inode = sx.stx_ino;
    identity.size = static_cast<std::int64_t>(sx.stx_size);
    if (sx.stx_mask & STATX_BTIME)
        identity.birthTime = dateFromTimestamp(sx.stx_btime);
    if (sx.stx_mask & STATX_MTIME)
        identity.modificationTime = dateFromTimestamp(sx.stx_mtime);

    // When fstatfs fails, fsid stays zero, so the "dev:major:minor" form below is used instead.
    int fsid[2] = {0, 0};
    static_assert(sizeof(sf.f_fsid) == sizeof(fsid));
    if (statfsOk)
        std::memcpy(fsid, &sf.f_fsid, sizeof(fsid));
    VolumeFacts facts;
    facts.major = sx.stx_dev_major;
    facts.minor = sx.stx_dev_minor;
    if (sx.stx_mask & STATX_MNT_ID)
        facts.mountID = sx.stx_mnt_id;
    facts.fileSystemType = statfsOk ? static_cast<long>(sf.f_type) : 0;
    if (fsid[0] != 0 || fsid[1] != 0)
        facts.device = fileSystemIdText(fsid);
    else
        facts.device = QStringLiteral("dev:%1:%2").arg(sx.stx_dev_major).arg(sx.stx_dev_minor);
    identity.volume = volumeKeyOf(facts);
    return identity;
}

} // namespace quillfern
