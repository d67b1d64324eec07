#pragma once

#include <functional>

class QAbstractButton;
class QPushButton;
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
// For a window that is not a dialog: Return and Enter press whichever button inside `window` has the
// keyboard focus (push and tool buttons alike), and the default button's frame follows the focus, so
// one button at a time wears it: the focused push button, else the one `restingDefault` names (or
// none) while no button has the focus. `restingDefault` is asked at each change of focus, so it may
// name a button that comes and goes with the window's content.
void defaultFollowsFocus(QWidget* window, std::function<QPushButton*()> restingDefault);

} // namespace quillfern
