#include "popup/PromptFilenameNote.h"

#include "platform/Localization.h"
#include "records/FilenameRules.h"

namespace quillfern {

std::optional<QString> validationNote(const QString& name)
{
    if (sanitizedFilename(name))
        return std::nullopt;
    if (name.trimmed().isEmpty()) {
        //: Caption, tooltip and screen-reader hint under the popup's filename field when it is empty or holds only spaces.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "No name typed, so the screenshot keeps its current filename."));
    }
    //: Caption, tooltip and screen-reader hint under the popup's filename field when the typed name has nothing usable in a file name (only slashes or periods, for example).
    return localized(QT_TRANSLATE_NOOP("Quillfern", "That name can’t be used, so the screenshot keeps its current filename."));
}

} // namespace quillfern
