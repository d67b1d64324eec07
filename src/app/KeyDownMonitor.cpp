#include "app/KeyDownMonitor.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace quillfern {

KeyDownMonitor::KeyDownMonitor(QObject* parent)
    : QObject(parent)
{
}

KeyDownMonitor::~KeyDownMonitor()
{
    stop();
}

void KeyDownMonitor::start(Handler handler)
{
    assertMainThread();
    stop();
    handler_ = std::move(handler);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        started_ = true;
    }
}

void KeyDownMonitor::stop()
{
    assertMainThread();
    if (started_) {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
        started_ = false;
    }
    handler_ = nullptr;
}

bool KeyDownMonitor::isModifierKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        break;
    }
    // Keys Qt has no name for, by the symbol the X server gives them.
    const quint32 keysym = event.nativeVirtualKey();
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R)
        || (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Level5_Lock) || keysym == XKB_KEY_Mode_switch
        || keysym == XKB_KEY_Num_Lock;
}

bool KeyDownMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // A key reaches a window first and is then handed to its focused widget; it is looked at once,
    // at the widget.
    if (!started_ || !watched->isWidgetType())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        if (isModifierKey(*static_cast<QKeyEvent*>(event)))
            return false;
        // The key is the monitor's, not a shortcut's: it comes back as a key press.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // The handler may stop the monitor, or start it again with another handler.
    const Handler handler = handler_;
    return handler && handler(*static_cast<QKeyEvent*>(event));
}

} // namespace quillfern
