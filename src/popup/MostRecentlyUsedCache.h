#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quillfern {

// A short list of (key, value) pairs, most recently used first, searched by equality alone: for
// keys that are compared field by field and have no hash. Holds at most `limit` pairs.
template <typename Key, typename Value>
class MostRecentlyUsedCache {
public:
    explicit MostRecentlyUsedCache(std::size_t limit) : limit_(limit) {}

    // The value stored under an equal key, which moves to the front; none on a miss. The pointer
    // holds until the next insertFront or clear.
    const Value* find(const Key& key)
    {
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == key; });
        if (found == entries_.end())
            return nullptr;
        std::rotate(entries_.begin(), found, found + 1);
        return &entries_.front().second;
    }

    // Puts the pair in front, dropping the least recently used one when the list is over its limit.
    void insertFront(Key key, Value value)
    {
        entries_.insert(entries_.begin(), {std::move(key), std::move(value)});
        if (entries_.size() > limit_)
            entries_.pop_back();
    }

    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::size_t limit_;
    std::vector<std::pair<Key, Value>> entries_;
};

} // namespace quillfern
