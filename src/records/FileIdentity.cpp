#include "records/FileIdentity.h"

#include "platform/FileIdentityReader.h"

#include <cmath>

namespace quillfern {

std::optional<FileIdentity> FileIdentity::fromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    return fromPath(url.toLocalFile());
}

std::optional<FileIdentity> FileIdentity::fromPath(const QString& path)
{
    const auto raw = readRawFileIdentity(path);
    if (!raw || raw->kind != RawFileIdentity::Kind::regular)
        return std::nullopt;
    FileIdentity identity;
    if (!raw->volume.isEmpty())
        identity.volume = raw->volume;
    identity.file = raw->inode;
    identity.creationDate = raw->birthTime;
    identity.size = raw->size;
    identity.modificationDate = raw->modificationTime;
    return identity;
}

bool FileIdentity::matches(const FileIdentity& other) const
{
    if (!isComplete() || !other.isComplete())
        return false;
    return *volume == *other.volume && file == other.file && *size == *other.size
           && std::abs(creationDate->secondsSince(*other.creationDate)) < 0.001;
}

bool FileIdentity::identifies(const FileIdentity& current) const
{
    if (isComplete())
        return matches(current);
    if (volume != current.volume || file != current.file)
        return false;
    if (size && *size != current.size)
        return false;
    return !modificationDate
           || (current.modificationDate && std::abs(modificationDate->secondsSince(*current.modificationDate)) < 0.001);
}

size_t qHash(const FileIdentity& identity, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, identity.volume.has_value());
    if (identity.volume)
        seed = combine(seed, *identity.volume);
    seed = combine(seed, identity.file);
    seed = combine(seed, identity.creationDate.has_value());
    if (identity.creationDate)
        seed = combine(seed, identity.creationDate->secondsSinceReferenceDate);
    seed = combine(seed, identity.size.has_value());
    if (identity.size)
        seed = combine(seed, static_cast<qint64>(*identity.size));
    seed = combine(seed, identity.modificationDate.has_value());
    if (identity.modificationDate)
        seed = combine(seed, identity.modificationDate->secondsSinceReferenceDate);
    return seed;
}

} // namespace quillfern
