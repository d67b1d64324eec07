// The Launch at Login switch and the review shortcut chosen in Settings.

#include "model/AppModel.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

namespace quillfern {

void AppModel::setLaunchAtLogin(bool on)
{
    assertMainThread();
    try {
        if (on)
            dependencies_.loginItems->registerItem();
        else
            dependencies_.loginItems->unregister();
    } catch (const LoginItemError& error) {
        const QString title = on
            //: Title of the Settings error when the program couldn't be added to the applications that open at login.
            ? localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Turn On Launch at Login"))
            //: Title of the Settings error when the program couldn't be removed from the applications that open at login.
            : localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Turn Off Launch at Login"));
        //: Message of the Settings error when Launch at Login couldn't be changed. %@ is the system's reason, a full sentence.
        reportError(ScopedError::make(title, localized(QT_TRANSLATE_NOOP("Quillfern", "%@ Check Quillfern in System Settings > General > Login Items & Extensions, then try again."),
                                                       {error.description()})),
                    ErrorScope::settings);
    }
    // The switch shows what the system says now, whatever the attempt gave.
    refreshLoginItemStatus();
}

void AppModel::setHotKeyShortcut(std::optional<HotKeyShortcut> shortcut)
{
    assertMainThread();
    // The same shortcut again retries a registration that failed, and otherwise changes nothing.
    if (shortcut == hotKeyShortcut_ && !hotKeyError_)
        return;
    if (hotKeyToken_) {
        dependencies_.hotKeys->unregister(*hotKeyToken_);
        hotKeyToken_.reset();
    }
    assignHotKeyShortcut(shortcut);
    HotKeyShortcut::save(shortcut, *dependencies_.defaults, QString::fromLatin1(HotKeyShortcut::preferenceKey));
    registerHotKey();
}

} // namespace quillfern
