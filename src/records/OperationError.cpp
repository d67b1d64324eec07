#include "records/OperationError.h"

#include "platform/Localization.h"

namespace quillfern {

QString errorDescription(OperationError error)
{
    switch (error) {
    case OperationError::unreadable:
        //: Error message when a screenshot file can’t be read, such as when opening the crop editor.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The screenshot couldn’t be opened. It may have moved or expired. Choose it again from the Inbox."));
    case OperationError::invalidCrop:
        //: Error message in the crop editor when the selected area is empty or outside the image.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Choose a crop with a positive width and height inside the image."));
    case OperationError::encoding:
        //: Error message in the crop editor when the cropped image can’t be written.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The cropped image couldn’t be saved. The original hasn’t changed. Try saving again."));
    case OperationError::destinationExists:
        //: Error message when moving or saving would replace an existing file.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "A file already exists with that name. Choose a different name to avoid replacing it."));
    case OperationError::noScreenshotFolder:
        //: Error message in the crop editor when no screenshot folder is chosen, so the crop has nowhere to be saved.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Choose a screenshot folder in Settings, then save again."));
    case OperationError::changedSinceRead:
        //: Error message when a screenshot's file was saved over (by another app) after Quillfern read it, so its image isn't replaced.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The screenshot’s file was changed after Quillfern read it."));
    case OperationError::beingDisposed:
        //: Error message when a screenshot's image can't be replaced because the screenshot is on its way to the Trash or being deleted.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The screenshot is on its way to the Trash, so its image isn’t replaced."));
    }
    return {};
}

} // namespace quillfern
