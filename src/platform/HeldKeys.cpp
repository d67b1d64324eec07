#include "platform/HeldKeys.h"

#include "platform/MainThread.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <xcb/xcb.h>

#include <array>
#include <utility>

namespace quillfern {

namespace {

bool movesOnly(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

// Whether a repeat of `event` is kept from everything (the rule in the header).
bool dropsRepeatOf(const QKeyEvent& event, const QWidget* focused);

enum class TextKind { none, line, lines };

TextKind editableText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->isReadOnly() ? TextKind::none : TextKind::line;
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return text->isReadOnly() ? TextKind::none : TextKind::lines;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->isReadOnly() ? TextKind::none : TextKind::lines;
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->isReadOnly() ? TextKind::none : TextKind::line;
    return TextKind::none;
}

// The presses the X server sent as repeats: a release and a press of one key at one instant, in
// that order, seen as the server sent them, before Qt reads them.
class ServerKeyRepeats final : public QAbstractNativeEventFilter {
public:
    ServerKeyRepeats() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~ServerKeyRepeats() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    ServerKeyRepeats(const ServerKeyRepeats&) = delete;
    ServerKeyRepeats& operator=(const ServerKeyRepeats&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto kind = event->response_type & 0x7f;
        if (kind == XCB_KEY_RELEASE) {
            const auto* release = static_cast<const xcb_key_release_event_t*>(message);
            released_[release->detail] = release->time;
        } else if (kind == XCB_KEY_PRESS) {
            const auto* press = static_cast<const xcb_key_press_event_t*>(message);
            if (released_[press->detail] == press->time)
                repeated_[press->detail] = press->time;
        }
        return false;
    }

    bool repeatedAt(quint32 keyCode, quint64 time) const
    {
        return keyCode < repeated_.size() && time != 0 && repeated_[keyCode] == time;
    }

private:
    std::array<quint64, 256> released_{};
    std::array<quint64, 256> repeated_{};
};

// Sees every key event of the application before its receiver, the receiver's own event filters
// and the shortcuts. (The application's other filters only note keys.)
class HeldKeyGuard final : public QObject {
public:
    static void install()
    {
        static QPointer<HeldKeyGuard> guard;
        if (guard)
            return;
        guard = new HeldKeyGuard(qApp);
        qApp->installEventFilter(guard);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto* released = static_cast<const QKeyEvent*>(event);
            lastRelease_ = {released->key(), released->timestamp()};
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The server repeats a held key as a release and a press of one instant. Qt marks the pair
        // as a repeat only when it finds the press already queued as it reads the release; under
        // load it may not, and the press then looks like a new one. No hand lets go and presses
        // again within the same millisecond. The pair is looked for as the server sent it too: Qt
        // drops a release addressed to a window that has just closed (the question the first
        // press answered), and under load hands the press over before its release.
        const bool repeat = key->isAutoRepeat()
            || (key->timestamp() != 0
                && (lastRelease_ == std::pair<int, quint64>{key->key(), key->timestamp()}
                    || serverRepeats_.repeatedAt(key->nativeScanCode(), key->timestamp())));
        if (!repeat || !dropsRepeatOf(*key, QApplication::focusWidget()))
            return false;
        // Taken: an accepted override keeps the repeat from the shortcuts, and the press then
        // reaches no control.
        key->accept();
        return true;
    }

private:
    using QObject::QObject;
    std::pair<int, quint64> lastRelease_{0, 0};
    ServerKeyRepeats serverRepeats_;
};

} // namespace

bool dropsRepeat(const QKeyEvent& event, const QWidget* focused)
{
    return event.isAutoRepeat() && dropsRepeatOf(event, focused);
}

namespace {

bool dropsRepeatOf(const QKeyEvent& event, const QWidget* focused)
{
    const int key = event.key();
    if (movesOnly(key))
        return false;
    const TextKind text = editableText(focused);
    const bool ends = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (text == TextKind::lines && (key == Qt::Key_Return || key == Qt::Key_Enter))
        return false;
    if (text == TextKind::none || ends)
        return true;
    // Typing and erasing repeat in a field; a chord held there is a command, which acts once.
    const Qt::KeyboardModifiers chord = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return chord != Qt::NoModifier && key != Qt::Key_Backspace && key != Qt::Key_Delete;
}

} // namespace

void guardHeldKeys()
{
    assertMainThread();
    HeldKeyGuard::install();
}

} // namespace quillfern
