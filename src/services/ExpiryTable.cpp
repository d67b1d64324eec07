/*
 * Keeps `entries_` and `positions_` in step: every id in the array has its index in the hash, and
 * the hash holds no other ids. A removal moves the last entry into the hole and repoints its
 * index, so removing b from [a, b, c] leaves [a, c] with c now at index 1.
 */
#include "services/ExpiryTable.h"

namespace quillfern {

ExpiryTable::ExpiryTable(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

void ExpiryTable::insert(const QUuid& id, Date date)
{
    const auto found = positions_.constFind(id);
    if (found != positions_.constEnd()) {
        // An existing id keeps its position and only its date changes, so no id is ever stored
        // twice.
        entries_[*found].second = date;
        return;
    }
    positions_.insert(id, entries_.size());
    entries_.emplace_back(id, date);
}

qsizetype ExpiryTable::remove(const QUuid& id)
{
    const auto found = positions_.constFind(id);
    if (found == positions_.constEnd())
        return 0;
    const std::size_t position = *found;
    positions_.erase(found);
    // When the removed entry is already the last one, pop_back alone is enough.
    if (position + 1 != entries_.size()) {
        entries_[position] = std::move(entries_.back());
        positions_[entries_[position].first] = position;
    }
    entries_.pop_back();
    return 1;
}

void ExpiryTable::clear()
{
    entries_.clear();
    positions_.clear();
}

void ExpiryTable::reserve(qsizetype size)
{
    entries_.reserve(std::size_t(size));
    positions_.reserve(size);
}

Date ExpiryTable::value(const QUuid& id, Date fallback) const
{
    const auto found = positions_.constFind(id);
    return found == positions_.constEnd() ? fallback : entries_[*found].second;
}

ExpiryTable::const_iterator ExpiryTable::constFind(const QUuid& id) const
{
    const auto found = positions_.constFind(id);
    return found == positions_.constEnd() ? entries_.cend() : entries_.cbegin() + std::ptrdiff_t(*found);
}

bool operator==(const ExpiryTable& a, const ExpiryTable& b)
{
    if (a.size() != b.size())
        return false;
    // Equal sizes plus every id of `a` found in `b` with the same date mean equal, since each
    // table holds an id at most once.
    for (const auto& [id, date] : a.entries_) {
        const auto found = b.positions_.constFind(id);
        if (found == b.positions_.constEnd() || b.entries_[*found].second != date)
            return false;
    }
    return true;
}

} // namespace quillfern
