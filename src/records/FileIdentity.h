#pragma once

#include "platform/Date.h"

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillfern {

// Enough of a file's file-system identity to find it again after a rename or move.
struct FileIdentity {
    // The volume's key (platform/VolumeKey.h); compare with isSameVolume, as a key stored earlier
    // may name the same volume in an older form.
    std::optional<QString> volume;
    // The inode number on that volume.
    std::uint64_t file = 0;
    // The birth time, when the file system records one.
    std::optional<Date> creationDate;
    std::optional<std::int64_t> size;
    // The modification time, which tells a file without a birth time from another written over it.
    std::optional<Date> modificationDate = std::nullopt;

    // The identity of the regular file at a file URL, read fresh. None for a non-file URL, a
    // missing file, a symlink, a directory or any other non-regular file.
    static std::optional<FileIdentity> fromUrl(const QUrl& url);
    static std::optional<FileIdentity> fromPath(const QString& path);

    bool isComplete() const { return volume && creationDate && size; }
    // The same-file test: both complete, the same volume, equal file and size, and creation dates
    // less than 0.001 s apart. On a volume that renumbers its files at every mount the file
    // numbers are not compared and the modification times must agree instead.
    bool matches(const FileIdentity& other) const;
    // Whether `current`, read now from a regular file, is the file this identity was read from. A
    // complete identity must match. Without a birth time the volume and file number are not
    // enough (a file number is reused, and a copy over the file keeps it): the size and the
    // modification time must be the same too, as far as this identity recorded them.
    bool identifies(const FileIdentity& current) const;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

size_t qHash(const FileIdentity& identity, size_t seed = 0) noexcept;

} // namespace quillfern

template <>
struct std::hash<quillfern::FileIdentity> {
    size_t operator()(const quillfern::FileIdentity& identity) const noexcept { return quillfern::qHash(identity); }
};
