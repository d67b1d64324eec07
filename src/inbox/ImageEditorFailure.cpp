#include "inbox/ImageEditorFailure.h"

#include "platform/FileSystemError.h"
#include "platform/Localization.h"
#include "records/OperationError.h"

#include <new>

namespace quillfern {

QString imageEditorFailureReason(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const OperationError& error) {
        return errorDescription(error);
    } catch (const FileSystemError& error) {
        return error.description();
    } catch (const std::bad_alloc&) {
        //: Part of an error in the crop editor when there wasn’t enough memory for the image. A full sentence.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "There isn’t enough memory for this image."));
    } catch (...) {
    }
    //: Part of an error in the crop editor when the cause of a failure is unknown. A full sentence.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "An unexpected problem occurred."));
}

QString clipboardRefusedReason()
{
    //: Part of the error in the crop editor when the clipboard didn’t accept the cropped image. A full sentence.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "The clipboard didn’t accept the image. Another app may be holding it; try again."));
}

} // namespace quillfern
