#include "model/WaitingRecords.h"

namespace quillfern {

void WaitingRecords::reset(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailable)
{
    pendingIDs_.clear();
    pending_ = 0;
    pendingUnavailable_ = 0;
    for (const ScreenshotItem& item : items)
        note(item, +1, unavailable);
}

void WaitingRecords::added(const ScreenshotItem& item, const QSet<QUuid>& unavailable)
{
    note(item, +1, unavailable);
}

void WaitingRecords::removed(const ScreenshotItem& item, const QSet<QUuid>& unavailable)
{
    note(item, -1, unavailable);
}

void WaitingRecords::replaced(const ScreenshotItem& before, const ScreenshotItem& after, const QSet<QUuid>& unavailable)
{
    note(before, -1, unavailable);
    note(after, +1, unavailable);
}

void WaitingRecords::unavailableChanged(const QSet<QUuid>& unavailable)
{
    // Whichever side is smaller is walked: thousands of records marked while their folder is away,
    // or thousands waiting while few are marked.
    pendingUnavailable_ = 0;
    if (qsizetype(pendingIDs_.size()) <= unavailable.size()) {
        for (auto it = pendingIDs_.cbegin(); it != pendingIDs_.cend(); ++it) {
            if (unavailable.contains(it.key()))
                pendingUnavailable_ += it.value();
        }
        return;
    }
    for (const QUuid& id : unavailable)
        pendingUnavailable_ += pendingIDs_.value(id, 0);
}

void WaitingRecords::note(const ScreenshotItem& item, int step, const QSet<QUuid>& unavailable)
{
    // One the person sent to the Trash waits for nothing more.
    if (item.state != ScreenshotItem::State::pending || item.pendingDisposal)
        return;
    const QUuid& id = item.id;
    pending_ += step;
    if (unavailable.contains(id))
        pendingUnavailable_ += step;
    int& records = pendingIDs_[id];
    records += step;
    if (records <= 0)
        pendingIDs_.remove(id);
}

} // namespace quillfern
