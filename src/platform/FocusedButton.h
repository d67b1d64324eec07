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
// Whether the control with the keyboard focus inside `within` is a list, a pop-up menu or a spin
// box, which keep Return to themselves even while closed: the window's own Return leaves it alone.
bool focusedControlHoldsKeys(const QWidget* within);
// A list or menu that is open holds the keyboard, and the key that closes it is its own. On X11
// such a popup grabs the keys without becoming the focus window, so a window-wide shortcut for the
// same key may be matched before the popup sees it, or, once the popup has closed on the key and
// passed it on to its owner, after. A shortcut's handler asks this first: true when a popup is open
// (the key, Return, Enter or Escape, is then passed on to it as it would have had it) or when a
// popup took this key press; the handler then does nothing more. watchPopupKeys() must have been
// called before the key comes (once, at the window's set-up).
void watchPopupKeys();
bool keyHeldByPopup(int key);
// Gives `window` (a window that is not a dialog, which has its own default button) the keys Return
// and Enter for as long as it has the focus: they press its focused button, else run `fallback`
// when it is set, unless an open list or menu, or a focused list, holds the key.
void pressFocusedButtonOnReturn(QWidget* window, std::function<void()> fallback);
// For a window that is not a dialog: Return and Enter press whichever button inside `window` has the
// keyboard focus (push and tool buttons alike), and the default button's frame follows the focus, so
// one button at a time wears it: the focused push button, else the one `restingDefault` names (or
// none) while no button has the focus. `restingDefault` is asked at each change of focus, so it may
// name a button that comes and goes with the window's content.
void defaultFollowsFocus(QWidget* window, std::function<QPushButton*()> restingDefault);
// The same rule in every dialog of the program (message boxes and questions too), from the first
// call on: Return and Enter press the button that has the keyboard focus, a tool button or a check
// box as well as a push button, never the dialog's default button, which they press only while no
// button has the focus (in a text field, say). The default's frame shows it: while a button other
// than a push button has the focus no button wears it, and the dialog's default wears it again
// once the focus has left the buttons. Idempotent.
void focusedButtonTakesReturnInDialogs();

} // namespace quillfern
