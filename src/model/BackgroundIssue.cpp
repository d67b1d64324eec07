#include "model/BackgroundIssue.h"

#include "platform/Localization.h"

namespace quillfern {

QString BackgroundIssue::message() const
{
    switch (kind) {
    case Kind::expiredScreenshotsNotTrashed:
        //: Inbox banner when expired Temporary screenshots couldn't be moved to the Trash. The count comes first.
        return localized(QT_TRANSLATE_NOOP("Quillfern",
                                           "%lld expired screenshots couldn’t be moved to Trash. Quillfern will try again."),
                         {static_cast<long long>(count)});
    case Kind::automaticRenameFailed:
        //: Inbox banner after a popup timed out and renaming its screenshot to the suggested name failed.
        return localized(QT_TRANSLATE_NOOP(
            "Quillfern", "A screenshot was kept with its original filename because automatic renaming failed."));
    case Kind::typedRenameFailed:
        return detail;
    case Kind::automaticExtractionFailed:
        //: Inbox banner after a popup timed out and saving the extracted window in place of the screenshot failed, so the full screenshot was kept.
        return localized(QT_TRANSLATE_NOOP(
            "Quillfern", "A screenshot was kept whole because the window extracted from it couldn’t be saved."));
    case Kind::recordsNotSaved:
        //: Inbox banner when the screenshot list can't be written to disk.
        return localized(QT_TRANSLATE_NOOP(
            "Quillfern", "Quillfern couldn’t save its screenshot list. Recent changes may be lost when Quillfern quits."));
    case Kind::recordsReadOnly:
        //: Inbox banner when a damaged or newer screenshot list was found and couldn't be backed up, so saving stopped to keep the original safe. Dismissing it retries the backup.
        return localized(QT_TRANSLATE_NOOP("Quillfern",
                                           "Quillfern couldn’t back up its screenshot list, so it isn’t saving changes. Free up disk space, then dismiss this message to try again."));
    case Kind::changesLostAtQuit:
        // The words the quit printed, now where the person looks.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern couldn’t save its screenshot list (%1). Recent changes are lost."))
            .arg(detail);
    }
    return {};
}

} // namespace quillfern
