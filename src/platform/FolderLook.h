#pragma once

#include "platform/Date.h"
#include "platform/VolumeKey.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>

namespace quillfern {

// Which folder a path names: its volume (as file identities name volumes) and its inode. A folder
// keeps both through a rename; an empty mount point, a folder made anew under the old name, or a
// symbolic link to elsewhere has others.
struct FolderIdentity {
    QString volume;
    std::uint64_t inode = 0;
    // When the folder was made, where the volume records it. On a volume that renumbers at every
    // mount it is what tells the folder from another made later at its path.
    std::optional<Date> birthTime = std::nullopt;

    // The same volume (by isSameVolume) and folder: by the inode; on a volume that renumbers at
    // every mount, by the birth time where both record one, else the path alone says it.
    friend bool operator==(const FolderIdentity& a, const FolderIdentity& b)
    {
        if (!isSameVolume(a.volume, b.volume))
            return false;
        if (keepsFileNumbers(a.volume) && keepsFileNumbers(b.volume))
            return a.inode == b.inode;
        return !a.birthTime || !b.birthTime || std::abs(a.birthTime->secondsSince(*b.birthTime)) < 0.001;
    }
    // Whether == tells this folder from another made later at its path.
    bool canBeToldFromAnother() const { return keepsFileNumbers(volume) || birthTime.has_value(); }
};

// What one look at a folder's path found. Safe on any thread; never throws.
struct FolderLook {
    // The directory at the path, a final symbolic link followed; none when there is none.
    std::optional<FolderIdentity> identity;
    // The process may both list and search it (read and execute permission).
    bool searchable = false;
    // The path's last name is a symbolic link: the folder found is wherever the link leads, so a
    // folder on another volume there is no empty mount point.
    bool throughLink = false;
    // Why nothing could be looked at: ENOENT and ENOTDIR mean nothing is there; EACCES, EIO,
    // ESTALE and the like mean it could not be seen.
    int error = 0;
    // For a path where nothing is: the volume of its nearest existing ancestor, which tells a
    // folder that was moved (same volume) from one whose disk is not mounted (another volume).
    std::optional<QString> volumeAbove;
    // For a folder that is the root of a mount (a disk mounted at the path): the volume of the
    // folder above, where a folder of its own at the path lies hidden under the mount.
    std::optional<QString> coveredVolume = std::nullopt;

    static FolderLook at(const QString& path);
};

} // namespace quillfern
