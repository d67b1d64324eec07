#pragma once

#include "platform/Date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern {

// What says a regular file is still the one read earlier: its volume, inode, size and
// modification time. A picture saved over the file in place keeps the inode but not the other
// two; one saved beside it and renamed over it has another inode.
struct FileStamp {
    QString volume;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    Date modified;

    // The stamp of the regular file at `path` (a final symlink is not followed); none for anything
    // else or a missing file. Reads metadata only; off the main thread.
    static std::optional<FileStamp> of(const QString& path);

    bool isSameFile(const FileStamp& other) const { return volume == other.volume && inode == other.inode; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

} // namespace quillfern
