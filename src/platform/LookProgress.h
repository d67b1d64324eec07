#pragma once

#include <atomic>
#include <cstdint>

namespace quillfern {

// How a look on a worker tells whoever waits for it that it is getting answers: every request of
// the look that returns (a stat, an access check, a listing) counts one. A share that answers
// slowly keeps counting; one whose server has stopped does not, whatever the look's length.
class LookProgress {
public:
    using Counter = std::atomic<std::uint64_t>;

    // While it lives, note() on this thread counts on `counter`.
    class Scope {
    public:
        explicit Scope(Counter* counter)
            : previous_(current())
        {
            current() = counter;
        }
        ~Scope() { current() = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Counter* previous_;
    };

    // A request of the look under way on this thread has answered; nothing when none is.
    static void note()
    {
        if (Counter* counter = current())
            counter->fetch_add(1, std::memory_order_relaxed);
    }

private:
    static Counter*& current()
    {
        thread_local Counter* counter = nullptr;
        return counter;
    }
};

} // namespace quillfern
