#pragma once

#include <QString>

namespace quillfern {

// Whether the watched folder can be watched, as the Settings window's folder-status line shows it.
enum class WatcherStatus {
    notChosen,          // no folder is set
    watching,           // the folder is open and being watched
    notFound,           // the folder cannot be opened or listed, and its volume is mounted
    volumeNotConnected, // the folder cannot be opened or listed, and its volume is not mounted
};

// Whether the folder is away: set, but neither opened nor listed.
inline bool isUnreachable(WatcherStatus status)
{
    return status == WatcherStatus::notFound || status == WatcherStatus::volumeNotConnected;
}

// The status line's text.
QString message(WatcherStatus status);

} // namespace quillfern
