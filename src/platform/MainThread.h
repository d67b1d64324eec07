#pragma once

namespace quillfern {

// True on the thread of the application object (or on any thread before there is one).
bool isMainThread();

// Ends the program with a message when called off the main thread. On in every build type: state
// that belongs to the main thread must never be touched elsewhere.
void assertMainThread();

} // namespace quillfern
