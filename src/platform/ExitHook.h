#pragma once

#include <functional>

namespace quillfern::ExitHook {

// For a library that ends the process with exit() from under the event loop, as Qt's xcb platform
// does when its display connection breaks: `hook` runs on the main thread inside that exit(),
// before the exit handlers registered before the last runFirst(), which destroy static objects
// that the program's threads still use. It is to end the process itself (_exit); should it return,
// exit goes on. It runs once at most; an empty one removes it. Main thread.
void set(std::function<void()> hook);

// Registers the hook's handler with atexit again: the handler registered last runs first, before
// the destructors of static objects made until now. Any thread.
void runFirst();

// Also runs the hook, at once, when Qt warns on the main thread with a message that starts with
// `announcement`: Qt's xcb platform warns "The X11 connection broke" right before its exit(), and
// an exit handler registered since the last runFirst() (a static object made later) would be taken
// apart before the hook. Other messages go on to the handler that was there. Main thread.
void runWhenWarned(const char* announcement);

} // namespace quillfern::ExitHook
