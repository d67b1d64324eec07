/*
 * Reads a file's identity (volume key, inode, birth time, size, modification time) through the
 * platform reader, keeping only regular files, and decides whether a stored identity still names a
 * file read now. matches compares two complete identities, while identifies also accepts a stored
 * identity that lacks parts. qHash mixes in every field that the defaulted == compares.
 */
#include "records/FileIdentity.h"

#include "platform/FileIdentityReader.h"
#include "platform/VolumeKey.h"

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
    // An empty volume key from the reader is stored as no volume, which leaves the identity
    // incomplete, so matches always fails for it.
    if (!raw->volume.isEmpty())
        identity.volume = raw->volume;
    identity.file = raw->inode;
    identity.creationDate = raw->birthTime;
    identity.size = raw->size;
    identity.modificationDate = raw->modificationTime;
    return identity;
}

namespace {

bool sameDate(const std::optional<Date>& a, const std::optional<Date>& b)
{
    // An absent date on either side never counts as the same, so two identities that both lack a
    // date do not agree on it.
    return a && b && std::abs(a->secondsSince(*b)) < 0.001;
}

// A volume that renumbers its files at every mount (FAT, exFAT) says nothing by a file's number:
// there the file at the same path is the same one when its size and modification time are too.
bool numbersTellFiles(const FileIdentity& a, const FileIdentity& b)
{
    return (!a.volume || keepsFileNumbers(*a.volume)) && (!b.volume || keepsFileNumbers(*b.volume));
}

} // namespace

bool FileIdentity::matches(const FileIdentity& other) const
{
    if (!isComplete() || !other.isComplete())
        return false;
    if (!isSameVolume(*volume, *other.volume) || *size != *other.size || !sameDate(creationDate, other.creationDate))
        return false;
    if (numbersTellFiles(*this, other))
        return file == other.file;
    // Here the creation dates already agreed, so the modification time stands in for the file
    // number that the volume does not keep.
    return sameDate(modificationDate, other.modificationDate);
}

bool FileIdentity::identifies(const FileIdentity& current) const
{
    if (isComplete())
        return matches(current);
    if (!isSameVolume(volume, current.volume))
        return false;
    if (numbersTellFiles(*this, current)) {
        if (file != current.file)
            return false;
    } else if (!size || !modificationDate) {
        return false;
    }
    // This compares a value with an optional: when `current` has no size it counts as unequal, so
    // a recorded size with nothing to compare against fails.
    if (size && *size != current.size)
        return false;
    return !modificationDate || sameDate(modificationDate, current.modificationDate);
}

size_t qHash(const FileIdentity& identity, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // Each presence flag is hashed before its value, so an absent size and a size of 0 give
    // different inputs, just as == tells them apart.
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
