#pragma once

class QKeyEvent;
class QWidget;

namespace quillfern {

// One press, one decision. A key held down comes again as automatic repeats, and each repeat is a
// press to whatever has the keyboard by then: Return that decided one screenshot would decide the
// next card that takes its place, answer the question it opened, or press the button that
// comes into focus. From the first call on, every window of the program drops the repeats of keys
// that act, before any shortcut, default button or control sees them; the person lets go and
// presses again to act again. Repeats that only move or type pass as before: the arrows, page
// and line keys (a list, the crop editor's nudges), Tab, and keys typed or erased in an editable
// text field (Return only in one of several lines). Idempotent; main thread.
void guardHeldKeys();

// Whether an automatic repeat of `event`, for the widget `focused` (or none), is kept from
// everything: the rule above, for tests and for callers that see keys before the application.
bool dropsRepeat(const QKeyEvent& event, const QWidget* focused);

} // namespace quillfern
