#pragma once

#include <QString>

namespace quillfern {

// Whether the watched folder can be watched, as the Settings window's folder-status line shows it.
enum class WatcherStatus {
    notChosen,          // no folder is set
    watching,           // the folder is open and being watched
    notFound,           // the folder cannot be opened or listed, and its volume is mounted
    volumeNotConnected, // the folder cannot be opened or listed, and its volume is not mounted
    // The folder, or a folder on the way to it, shuts the program out: choosing it again cannot
    // help, giving the permission back does.
    notPermitted,
};

// Whether the folder is away: set, but neither opened nor listed.
inline bool isUnreachable(WatcherStatus status)
{
    return status == WatcherStatus::notFound || status == WatcherStatus::volumeNotConnected
        || status == WatcherStatus::notPermitted;
}

// The status line's text.
QString message(WatcherStatus status);

} // namespace quillfern
