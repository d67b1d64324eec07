#include "records/RunLineage.h"

#include <algorithm>

namespace quillfern {

void RunLineage::note(const std::shared_ptr<const Run>& made, std::shared_ptr<const Run> from,
                      std::vector<std::uint32_t> kept)
{
    if (!made || !from)
        return;
    const std::lock_guard lock(mutex_);
    // A run shrunk again before the writer took the first shrinking: described from the run the
    // writer knows, whose text it has.
    if (const auto earlier = entries_.find(from.get()); earlier != entries_.end()) {
        if (earlier->second.made.lock() == from) {
            const Origin& first = earlier->second.origin;
            for (std::uint32_t& place : kept)
                place = first.kept[place];
            from = first.from;
        }
    }
    entries_.insert_or_assign(made.get(), Entry{made, Origin{std::move(from), std::move(kept)}});
    if (entries_.size() >= 2 * std::max<std::size_t>(sizeAtLastSweep_, 64))
        dropGone();
}

std::optional<RunLineage::Origin> RunLineage::originOf(const std::shared_ptr<const Run>& made) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(made.get());
    // An address that a freed run had may be a new run's now: only the run itself has an origin.
    if (found == entries_.end() || found->second.made.lock() != made)
        return std::nullopt;
    return found->second.origin;
}

void RunLineage::forget(const Run* made)
{
    const std::lock_guard lock(mutex_);
    entries_.erase(made);
}

std::size_t RunLineage::size() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

void RunLineage::dropGone()
{
    std::erase_if(entries_, [](const auto& entry) { return entry.second.made.expired(); });
    sizeAtLastSweep_ = entries_.size();
}

} // namespace quillfern
