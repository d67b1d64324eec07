#pragma once

#include "records/ScreenshotItem.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace quillfern {

// How many records wait for a decision and can be reached: pending, not on their way to the Trash,
// and not marked unavailable.
// Kept up to date by the list's writers, one record a write, so that the Review command, redrawn
// on every change of the model, and the quit question know it without a walk over every record.
// - `reset` takes a new list whole; `added`, `removed` and `replaced` follow one record each;
//   `unavailableChanged` follows a new set of unavailable ids, at the cost of the smaller of that
//   set and the pending records.
// - A record counts once for each time it is in the list, as a walk over the list would count it.
// Main thread (the owner's).
class WaitingRecords final {
public:
    void reset(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailable);
    void added(const ScreenshotItem& item, const QSet<QUuid>& unavailable);
    void removed(const ScreenshotItem& item, const QSet<QUuid>& unavailable);
    // The record at a place, `before` the write, is now `after`.
    void replaced(const ScreenshotItem& before, const ScreenshotItem& after, const QSet<QUuid>& unavailable);
    void unavailableChanged(const QSet<QUuid>& unavailable);

    std::int64_t count() const { return pending_ - pendingUnavailable_; }
    // Whether some record of the list with this id waits for a decision, reachable or not.
    bool isPending(const QUuid& id) const { return pendingIDs_.contains(id); }

private:
    // `step` is +1 for a record that comes, -1 for one that goes.
    void note(const ScreenshotItem& item, int step, const QSet<QUuid>& unavailable);

    // Pending records by id, with how many records of the list have that id.
    QHash<QUuid, int> pendingIDs_;
    std::int64_t pending_ = 0;
    // Of those, the ones whose id is in the unavailable set.
    std::int64_t pendingUnavailable_ = 0;
};

} // namespace quillfern
