#pragma once

#include "platform/Clock.h"

#include <chrono>
#include <cstdint>

namespace quillfern {

// The two places in the popup's card that take keyboard focus on purpose: the Temporary button
// (the card's default) and the filename field.
enum class PromptControl { temporary, filename };

// Swallows presses that come too soon after the card's content changed: a second Return meant for
// the screenshot just decided must not decide the next one that took its place. A press counts
// once 0.3 s have passed on the monotonic clock since the content generation was last seen to
// change (or the card appeared).
struct PromptActionGate {
    static constexpr Duration kQuietTime = std::chrono::milliseconds(300);

    // The model's content generation the gate last saw.
    std::int64_t generation = 0;
    MonotonicTime changedAt{};

    bool allows(MonotonicTime now) const { return now - changedAt >= kQuietTime; }

    friend bool operator==(const PromptActionGate&, const PromptActionGate&) = default;
};

} // namespace quillfern
