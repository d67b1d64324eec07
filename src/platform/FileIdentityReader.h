#pragma once

#include "platform/Date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern {

// What statx tells about one directory entry, read without following a final symlink.
struct RawFileIdentity {
    enum class Kind { regular, directory, symlink, other };

    Kind kind = Kind::other;
    std::uint64_t inode = 0;
    // The volume's key (VolumeKey): what lasts across a replug, when known, and f_fsid as 16 hex
    // digits ("dev:<major>:<minor>" when the file system reports a zero fsid).
    QString volume;
    // Birth time, only when the file system records it. ctime is never used: it changes on rename.
    std::optional<Date> birthTime;
    std::int64_t size = 0;
    // Modification time, for callers that compare stability.
    Date modificationTime;
};

// open(O_PATH|O_NOFOLLOW), then statx(AT_EMPTY_PATH) and fstatfs on that one descriptor, so all
// values describe the same file even while its name changes. None when the entry is missing or
// cannot be opened; errno then says why. With `followLinks`, a final symbolic link is followed and
// the values are its target's.
std::optional<RawFileIdentity> readRawFileIdentity(const QString& path, bool followLinks = false);

} // namespace quillfern
