#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

namespace quillfern {

// Return and Enter on this system press the button that has the keyboard focus, as Space does; a
// window's own action for Return (its default button) applies only where no button has the focus:
// in a text field, on a canvas, or with nothing focused. Main thread.

// The enabled button inside `within` (or `within` itself) that has the keyboard focus, or none.
QAbstractButton* focusedButton(const QWidget* within);
// Clicks the focused button inside `within`; false, and nothing done, when no button has the focus.
bool pressFocusedButton(const QWidget* within);
// Gives `window` (a window that is not a dialog, which has its own default button) the keys Return
// and Enter for as long as it has the focus: they press its focused button, else run `fallback`
// when it is set.
void pressFocusedButtonOnReturn(QWidget* window, std::function<void()> fallback);

} // namespace quillfern
