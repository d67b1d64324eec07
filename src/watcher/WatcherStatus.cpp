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
    case WatcherStatus::notPermitted:
        //: Folder status in Settings > Screenshots when the chosen folder is there but Quillfern isn’t allowed to open it or look inside it (its permissions, or those of a folder above it, shut Quillfern out). Choosing the folder again can’t help, so don’t suggest it.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern doesn’t have permission to open the screenshot folder. Give your account permission to open the folder, and Quillfern starts watching it again."));
    }
    return {};
}

} // namespace quillfern
