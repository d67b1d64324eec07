/*
 * Reads the identity without following a final link, and keeps volume, inode, size and
 * modification time only for regular files.
 */
#include "platform/FileStamp.h"

#include "platform/FileIdentityReader.h"

namespace quillfern {

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    const std::optional<RawFileIdentity> raw = readRawFileIdentity(path);
    if (!raw || raw->kind != RawFileIdentity::Kind::regular)
        return std::nullopt;
    return FileStamp{raw->volume, raw->inode, raw->size, raw->modificationTime};
}

} // namespace quillfern
