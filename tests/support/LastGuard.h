#pragma once

namespace quillfern::testing {

// The last guard of a test's wait on another process (an X server, a bus, the program under test,
// a tool it runs): every such wait ends on the event itself, and this only keeps a lost event from
// hanging the test. It is no measure of how long the event may take, so it is long enough for a
// loaded machine with two cores.
inline constexpr int kLastGuardMs = 120000;
// The guard of a test program run as a child of a test: its own waits each have the guard above.
inline constexpr int kChildRunGuardMs = 5 * kLastGuardMs;

} // namespace quillfern::testing
