#include "services/GlobalHotKeyError.h"

#include "platform/Localization.h"

namespace quillfern {

GlobalHotKeyError GlobalHotKeyError::invalidShortcut(HotKeyShortcut::Issue issue)
{
    GlobalHotKeyError error;
    error.kind = Case::invalidShortcut;
    error.issue = issue;
    return error;
}

GlobalHotKeyError GlobalHotKeyError::unavailable(const QString& shortcut)
{
    GlobalHotKeyError error;
    error.kind = Case::unavailable;
    error.shortcut = shortcut;
    return error;
}

GlobalHotKeyError GlobalHotKeyError::registrationFailed(const QString& shortcut, std::int32_t status)
{
    GlobalHotKeyError error;
    error.kind = Case::registrationFailed;
    error.shortcut = shortcut;
    error.status = status;
    return error;
}

GlobalHotKeyError GlobalHotKeyError::handlerInstallationFailed(std::int32_t status)
{
    GlobalHotKeyError error;
    error.kind = Case::handlerInstallationFailed;
    error.status = status;
    return error;
}

QString GlobalHotKeyError::errorDescription() const
{
    switch (kind) {
    case Case::invalidShortcut:
        return message(issue);
    case Case::unavailable:
        //: Shown in Settings > Keyboard when another app already uses the review shortcut. %@ is the shortcut, such as ⌃⇧⌘B.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "%@ is already in use. Choose a different shortcut."), {shortcut});
    case Case::registrationFailed:
        //: Shown in Settings > Keyboard when macOS refused to register the review shortcut. %@ is the shortcut, such as ⌃⇧⌘B.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern couldn’t use %@. Choose a different shortcut."), {shortcut});
    case Case::handlerInstallationFailed:
        //: Shown in Settings > Keyboard when Quillfern can’t install its keyboard shortcut handler.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern couldn’t set up keyboard shortcuts. Quit and reopen Quillfern, then try again."));
    }
    return {};
}

} // namespace quillfern
