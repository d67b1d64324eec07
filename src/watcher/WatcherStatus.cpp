#include "watcher/WatcherStatus.h"

#include "platform/Localization.h"

namespace quillfern {

QString message(WatcherStatus status)
{
    switch (status) {
    case WatcherStatus::notChosen:
        //: Folder status in Settings > Screenshots when no folder is chosen yet. Sentence case, no final period.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Choose a screenshot folder"));
    case WatcherStatus::watching:
        //: Folder status in Settings > Screenshots when Quillfern is watching the folder. Sentence case, no final period.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Watching for new screenshots"));
    case WatcherStatus::notFound:
        //: Folder status in Settings > Screenshots when the chosen folder isn’t at its path any more, or can’t be opened. Its volume is connected, so choosing the folder again is what fixes it.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern can’t find the screenshot folder. Choose it again in Settings."));
    case WatcherStatus::volumeNotConnected:
        //: Folder status in Settings > Screenshots when the chosen folder’s disk or network volume isn’t mounted. Choosing the folder again can’t help, so don’t suggest it. Disk covers an external drive or a network volume.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The screenshot folder is on a disk that isn’t connected. Connect the disk and Quillfern starts watching it again."));
    }
    return {};
}

} // namespace quillfern
