#pragma once

#include "platform/Clock.h"

namespace quillfern {

// A clock that moves only when told. Wall and monotonic time advance together; setWallTime()
// jumps the wall clock alone, as a change of the system time does.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date wallStart = Date{800000000.0})
        : wall_(wallStart)
    {
    }

    Date now() const override { return wall_; }
    MonotonicTime monotonicNow() const override { return monotonic_; }

    void advance(Duration by)
    {
        monotonic_ += by;
        wall_ = wall_.addingSeconds(std::chrono::duration<double>(by).count());
    }
    // Moves the monotonic clock to `time` (never backwards) and the wall clock with it.
    void advanceTo(MonotonicTime time)
    {
        if (time > monotonic_)
            advance(time - monotonic_);
    }
    void setWallTime(Date date) { wall_ = date; }

private:
    Date wall_;
    MonotonicTime monotonic_{std::chrono::hours(1000)};
};

} // namespace quillfern
