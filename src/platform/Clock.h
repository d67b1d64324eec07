#pragma once

#include "platform/Date.h"

#include <chrono>

namespace quillfern {

using Duration = std::chrono::nanoseconds;
using MonotonicTime = std::chrono::steady_clock::time_point;

// The one source of time: the wall clock for dates that are stored or shown, and a monotonic
// clock for waits. Tests inject a manual clock so nothing sleeps on the real one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    virtual MonotonicTime monotonicNow() const = 0;
};

class LiveClock final : public Clock {
public:
    Date now() const override
    {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return Date::fromUnixSeconds(std::chrono::duration<double>(since).count());
    }
    MonotonicTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
};

inline Duration secondsToDuration(double seconds)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

} // namespace quillfern
