#include "platform/HeldKeys.h"

#include "platform/MainThread.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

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
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!dropsRepeat(*key, QApplication::focusWidget()))
            return false;
        // Taken: an accepted override keeps the repeat from the shortcuts, and the press then
        // reaches no control.
        key->accept();
        return true;
    }

private:
    using QObject::QObject;
};

} // namespace

bool dropsRepeat(const QKeyEvent& event, const QWidget* focused)
{
    if (!event.isAutoRepeat())
        return false;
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

void guardHeldKeys()
{
    assertMainThread();
    HeldKeyGuard::install();
}

} // namespace quillfern
