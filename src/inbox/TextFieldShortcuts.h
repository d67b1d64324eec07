#pragma once

#include <QObject>

class QLineEdit;

namespace quillfern {

// Keeps a text field's own editing keys from firing the window's commands. The Inbox window gives
// Copy Screenshot Ctrl+C, Move to Trash Ctrl+Backspace, Crop… Ctrl+K and Delete Immediately…
// Shift+Delete; in a text field the same keys copy, delete a word, delete to the end of the line
// and cut, and a line edit of Qt 6.4 claims only some of them before the window's shortcuts run.
// The filter claims every editing key of the field. Main thread.
class TextFieldShortcuts final : public QObject {
    Q_OBJECT
public:
    // Installs a filter owned by the field.
    static void install(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TextFieldShortcuts(QObject* parent);
};

} // namespace quillfern
