#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

namespace quillfern {

// A map that forgets everything at once when it is full. Cheaper than tracking use, and right when
// the entries are cheap to make again and few keys come back (the popup's files).
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class FlushingCache {
public:
    explicit FlushingCache(std::size_t limit) : limit_(limit) {}

    const Value* find(const Key& key) const
    {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }

    // Stores the value, first emptying the cache when it already holds `limit` entries or more.
    void insert(const Key& key, Value value)
    {
        if (entries_.size() >= limit_)
            entries_.clear();
        entries_.insert_or_assign(key, std::move(value));
    }

    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::size_t limit_;
    std::unordered_map<Key, Value, Hash> entries_;
};

} // namespace quillfern
