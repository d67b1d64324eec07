#include "model/AppModel.h"

#include "platform/Localization.h"
#include "services/AccessibilityAnnouncement.h"

namespace quillfern {

void AppModel::reportError(const ScopedError& error, ErrorScope scope)
{
    assertMainThread();
    switch (scope) {
    case ErrorScope::inbox:
        setInboxError(error);
        return;
    case ErrorScope::settings:
        setSettingsError(error);
        return;
    case ErrorScope::prompt:
        setPromptError(error);
        //: Spoken when the screenshot popup shows an error: first the title without a final period, then the full-sentence message.
        postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "%@. %@"), {error.title, error.message}),
                                      AnnouncementPriority::high);
        return;
    }
}

} // namespace quillfern
