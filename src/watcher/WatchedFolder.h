#pragma once

#include "platform/FolderLook.h"
#include "watcher/WatcherStatus.h"

#include <functional>
#include <optional>

namespace quillfern {

// The watched folder is reachable only when its path names the very folder that was chosen (when
// that is known) and the program can list and search it. A folder merely present at the path is
// not enough: an empty mount point, a folder of the same name made after the chosen one was moved,
// or one whose permissions shut the program out would each make every record look deleted.
bool isTheWatchedFolder(const FolderLook& look, const std::optional<FolderIdentity>& expected);

// Why the folder cannot be watched, in the watcher's terms, or none when it is reachable:
// - another folder at the path: on another volume (an empty mount point) the disk is not
//   connected; on the same volume the folder was moved or replaced, so it is not found; a disk
//   mounted over the folder chosen (an empty mount point chosen while its disk was away) hides
//   it, so it is not found either, and choosing again chooses the disk's folder;
// - nothing at the path: not connected when the nearest existing ancestor lies on another volume
//   than the folder did, or, with nothing known of the folder, when `isVolumeMounted` says so;
//   otherwise not found;
// - the folder meant, there but not to be listed and searched, or a path refused (EACCES): not
//   permitted;
// - another folder reached through a symbolic link at the path: not found;
// - a path that fails otherwise (EIO, ESTALE: a network volume gone away): not connected.
// Whether a file known to lie directly in the watched folder's path was made in another folder
// than the one chosen: the folder it was made in (`madeIn`, when recorded) is not the chosen one,
// or, with that not recorded, the file's volume is not the chosen folder's. Such a file has not
// vanished from the watched folder when nothing is at its path: its own folder (a disk unplugged,
// a folder moved away before another was chosen under the same path) is away. False when the
// chosen folder's identity is not known.
bool madeInAnotherFolder(const std::optional<FolderIdentity>& madeIn, const std::optional<QString>& fileVolume,
                         const std::optional<FolderIdentity>& chosen);

std::optional<WatcherStatus> folderProblem(const FolderLook& look, const std::optional<FolderIdentity>& expected,
                                           const std::function<bool()>& isVolumeMounted);

} // namespace quillfern
