#include "model/ErrorDescription.h"

#include "imaging/ImageReplacement.h"
#include "platform/FileSystemError.h"
#include "platform/FreedesktopTrash.h"
#include "platform/Localization.h"
#include "records/OperationError.h"

namespace quillfern {

QString localizedDescription(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const OperationError& operation) {
        return errorDescription(operation);
    } catch (const FileSystemError& fileSystem) {
        // The system's own words, such as "Permission denied", made a sentence.
        return fileSystem.reason() + QLatin1Char('.');
    } catch (const OriginalLeftInTrash& replacement) {
        return localizedDescription(replacement.cause);
    } catch (const NoTrashError&) {
        //: Error sentence when a file couldn't be moved to the Trash because its drive has none, as the Trash's own message begins. It can be followed by what to do next.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "This drive has no Trash."));
    } catch (...) {
    }
    //: Error sentence when a file operation failed for a reason the program can't name. It can be followed by what to do next.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "The operation couldn’t be completed."));
}

} // namespace quillfern
