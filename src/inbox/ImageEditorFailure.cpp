#include "inbox/ImageEditorFailure.h"

#include "imaging/ImageReplacement.h"
#include "model/ErrorDescription.h"
#include "platform/Localization.h"
#include "records/OperationError.h"

#include <new>

namespace quillfern {

QString imageEditorFailureReason(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        //: Part of an error in the crop editor when there wasn’t enough memory for the image. A full sentence.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "There isn’t enough memory for this image."));
    } catch (...) {
    }
    // The model's sentences: the crop editor's messages read as the popup's and the Inbox's do.
    return localizedDescription(failure);
}

ImageEditorState::ReplaceFailure replaceFailureOf(const std::exception_ptr& failure)
{
    using Failure = ImageEditorState::ReplaceFailure;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const OriginalLeftInTrash&) {
        return Failure::originalInTrash;
    } catch (const OperationError& error) {
        if (error == OperationError::changedSinceRead)
            return Failure::fileChanged;
    } catch (...) {
    }
    return Failure::nothingChanged;
}

} // namespace quillfern
