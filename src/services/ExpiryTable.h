#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QUuid>

#include <initializer_list>
#include <utility>
#include <vector>

namespace quillfern {

// Expiry dates by screenshot id, as a table the expiry timer looks at whole many times over:
// - the entries lie in one array, in no particular order, so a look at every date reads memory
//   in order (a hash table's buckets, mostly empty and scattered, cost several times more and
//   grow faster than the number of dates);
// - an index from id to position makes insert, remove and find O(1); a removal moves the last
//   entry into the hole.
// Main thread (the owner's).
class ExpiryTable final {
public:
    using Entry = std::pair<QUuid, Date>;
    using const_iterator = std::vector<Entry>::const_iterator;

    ExpiryTable() = default;
    ExpiryTable(std::initializer_list<Entry> entries);

    // Stores `date` under `id`, replacing an earlier one.
    void insert(const QUuid& id, Date date);
    // The number removed (0 or 1).
    qsizetype remove(const QUuid& id);
    void clear();
    void reserve(qsizetype size);

    bool contains(const QUuid& id) const { return positions_.contains(id); }
    Date value(const QUuid& id, Date fallback = {}) const;
    const_iterator constFind(const QUuid& id) const;
    const_iterator constEnd() const { return entries_.cend(); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }
    const_iterator begin() const { return entries_.cbegin(); }
    const_iterator end() const { return entries_.cend(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }

    // The same dates under the same ids, whatever the order.
    friend bool operator==(const ExpiryTable& a, const ExpiryTable& b);

private:
    std::vector<Entry> entries_;
    QHash<QUuid, std::size_t> positions_;
};

} // namespace quillfern
