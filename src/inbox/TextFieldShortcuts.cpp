/*
 * Answers ShortcutOverride for the standard editing keys, so the line edit gets them as key
 * presses instead of the window's shortcuts firing. install() makes the filter a child of the
 * field, which deletes it with the field.
 */
#include "inbox/TextFieldShortcuts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

namespace quillfern {

TextFieldShortcuts::TextFieldShortcuts(QObject* parent)
    : QObject(parent)
{
}

void TextFieldShortcuts::install(QLineEdit* field)
{
    field->installEventFilter(new TextFieldShortcuts(field));
}

bool TextFieldShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    // Only ShortcutOverride is claimed; every other event, key presses included, goes on to the
    // field as it was.
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Copy,          QKeySequence::Cut,           QKeySequence::Paste,
        QKeySequence::Undo,          QKeySequence::Redo,          QKeySequence::SelectAll,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine, QKeySequence::Backspace, QKeySequence::Delete,
    };
    for (const auto standard : editing) {
        if (key->matches(standard)) {
            // Accepting the override tells Qt to deliver the key to the focused field rather than
            // to a shortcut.
            key->accept();
            return true;
        }
    }
    // Ctrl+Backspace deletes the word before the caret, also where the desktop's key table does not
    // list it.
    if (key->key() == Qt::Key_Backspace && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        key->accept();
        return true;
    }
    (void)watched;
    return false;
}

} // namespace quillfern
