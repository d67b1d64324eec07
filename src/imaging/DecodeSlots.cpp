#include "imaging/DecodeSlots.h"

#include <algorithm>
#include <utility>

namespace quillfern {

DecodeSlots::DecodeSlots(int count)
    : free_(std::max(count, 1))
{
}

DecodeSlots& DecodeSlots::shared()
{
    static DecodeSlots turns(4);
    return turns;
}

DecodeSlots::Slot::Slot(Slot&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr))
{
}

DecodeSlots::Slot::~Slot()
{
    if (slots_)
        slots_->release();
}

std::optional<DecodeSlots::Slot> DecodeSlots::acquire(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++lastTicket_;
    waiting_.insert(ticket);
    const bool turn = changed_.wait(lock, stop, [&] { return free_ > 0 && *waiting_.rbegin() == ticket; });
    waiting_.erase(ticket);
    const bool granted = turn && !stop.stop_requested();
    if (granted)
        --free_;
    lock.unlock();
    // Either way the newest waiter has changed: a turn still free (or this one's, given up) goes
    // to the one that is newest now.
    changed_.notify_all();
    if (!granted)
        return std::nullopt;
    return Slot(this);
}

int DecodeSlots::waiting() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size());
}

void DecodeSlots::release()
{
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    changed_.notify_all();
}

} // namespace quillfern
