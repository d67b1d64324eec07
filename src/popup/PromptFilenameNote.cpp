#include "popup/PromptFilenameNote.h"

#include "platform/Localization.h"
#include "records/FilenameRules.h"

namespace quillfern {

std::optional<QString> validationNote(const QString& name)
{
    if (sanitizedFilename(name))
        return std::nullopt;
    if (name.trimmed().isEmpty()) {
        //: Caption, tooltip and screen-reader hint of the popup's filename field while it is empty or holds only spaces.
        return localized(
            QT_TRANSLATE_NOOP("Quillfern", "No name typed, so the screenshot keeps its current filename."));
    }
    //: Caption, tooltip and screen-reader hint of the popup's filename field while the typed name has nothing a file name can use (only slashes or periods, for example).
    return localized(
        QT_TRANSLATE_NOOP("Quillfern", "That name can’t be used, so the screenshot keeps its current filename."));
}

} // namespace quillfern
