#include "model/PromptPreviewNotice.h"

#include "platform/Localization.h"

namespace quillfern {

QString text(PromptPreviewNotice notice)
{
    switch (notice) {
    case PromptPreviewNotice::textCopied:
        //: Brief notice in a small capsule over the screenshot popup's preview after Copy Text, also spoken by the screen reader. Sentence case, no final period.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Text copied"));
    case PromptPreviewNotice::noText:
        //: Brief notice in a small capsule over the screenshot popup's preview when Copy Text found no text, also spoken by the screen reader. Sentence case, no final period.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "No text found"));
    case PromptPreviewNotice::noWindow:
        //: Brief notice in a small capsule over the screenshot popup's preview when Extract Window found no window; the toggle then turns back off. Also spoken by the screen reader. Sentence case, no final period.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "No window found"));
    case PromptPreviewNotice::alreadyWindow:
        //: Brief notice in a small capsule over the screenshot popup's preview when Extract Window is turned on for a screenshot of a single window, so there is nothing to extract. Also spoken by the screen reader. Sentence case, no final period.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "This is already a window"));
    }
    return {};
}

} // namespace quillfern
