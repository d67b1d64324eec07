#include "watcher/WatchedFolder.h"

#include <cerrno>

namespace quillfern {

bool isTheWatchedFolder(const FolderLook& look, const std::optional<FolderIdentity>& expected)
{
    return look.identity && look.searchable && (!expected || *look.identity == *expected);
}

bool madeInAnotherFolder(const std::optional<FolderIdentity>& madeIn, const std::optional<QString>& fileVolume,
                         const std::optional<FolderIdentity>& chosen)
{
    if (!chosen)
        return false;
    if (madeIn)
        return !(*madeIn == *chosen);
    return fileVolume && !isSameVolume(*fileVolume, chosen->volume);
}

std::optional<WatcherStatus> folderProblem(const FolderLook& look, const std::optional<FolderIdentity>& expected,
                                           const std::function<bool()>& isVolumeMounted)
{
    if (isTheWatchedFolder(look, expected))
        return std::nullopt;
    // The folder meant (or, with nothing known, the folder there) shuts the program out.
    if (look.identity && !look.searchable && (!expected || *look.identity == *expected))
        return WatcherStatus::notPermitted;
    // A link leads to a folder someone chose, mounted or not: another folder, not an empty mount point.
    if (look.identity && look.throughLink)
        return WatcherStatus::notFound;
    if (look.identity) {
        // A disk mounted over the folder chosen (an empty mount point chosen while the disk was
        // away): the folder is there, hidden, and the disk is no folder the person chose.
        if (expected && look.coveredVolume && isSameVolume(*look.coveredVolume, expected->volume))
            return WatcherStatus::notFound;
        if (expected && !isSameVolume(look.identity->volume, expected->volume))
            return WatcherStatus::volumeNotConnected;
        return WatcherStatus::notFound;
    }
    switch (look.error) {
    case ENOENT:
    case ENOTDIR:
        if (expected && look.volumeAbove)
            return isSameVolume(*look.volumeAbove, expected->volume) ? WatcherStatus::notFound
                                                                     : WatcherStatus::volumeNotConnected;
        return !isVolumeMounted || isVolumeMounted() ? WatcherStatus::notFound : WatcherStatus::volumeNotConnected;
    case EACCES:
    case EPERM:
        return WatcherStatus::notPermitted;
    default:
        return WatcherStatus::volumeNotConnected;
    }
}

} // namespace quillfern
