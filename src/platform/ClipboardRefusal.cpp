#include "platform/ClipboardRefusal.h"

#include "platform/Localization.h"

namespace quillfern {

QString clipboardRefusal(ClipboardContent content)
{
    switch (content) {
    case ClipboardContent::image:
        //: Why a screenshot, a window or a cropped image wasn't copied: the clipboard didn’t accept it. A full sentence, shown in the crop editor's, the popup's and the Inbox's errors.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The clipboard didn’t accept the image. Another app may be holding it; try again."));
    case ClipboardContent::text:
        //: Why recognized text wasn't copied: the clipboard didn't accept it. A full sentence, shown in the recognized-text sheet and the popup's error.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The clipboard didn’t accept the text. Another app may be holding it; try again."));
    }
    return {};
}

} // namespace quillfern
