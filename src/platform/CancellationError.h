#pragma once

namespace quillfern {

// Thrown by an asynchronous operation whose task was cancelled. It is not a failure: callers
// that record failures let it pass.
struct CancellationError {};

} // namespace quillfern
