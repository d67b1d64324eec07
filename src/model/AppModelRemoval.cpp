// Removing records and making them permanent: the operations every decision and every clean-up
// goes through. None of them saves; callers save when they need to.

#include "model/AppModel.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace quillfern {

namespace {

// The set without the ids; whether anything was taken out.
bool subtract(QSet<QUuid>& set, const QSet<QUuid>& ids)
{
    if (!set.intersects(ids))
        return false;
    set.subtract(ids);
    return true;
}

} // namespace

void AppModel::makePermanent(std::size_t position)
{
    makePermanent(std::vector<std::size_t>{position});
}

void AppModel::makePermanent(const std::vector<std::size_t>& positions)
{
    assertMainThread();
    std::vector<std::size_t> present;
    present.reserve(positions.size());
    std::vector<QUuid> ids;
    ids.reserve(positions.size());
    for (const std::size_t position : positions) {
        if (position < items_.size()) {
            present.push_back(position);
            ids.push_back(items_[position].id);
        }
    }
    updateItems(present, [](ScreenshotItem& item) {
        item.state = ScreenshotItem::State::permanent;
        item.expiresAt.reset();
    });
    bool failuresCleared = false;
    for (const QUuid& id : ids) {
        expirationScheduler_.removeExpiration(id);
        unreachableExpirations_.remove(id);
        failuresCleared = expirationFailures_.remove(id) > 0 || failuresCleared;
    }
    if (failuresCleared)
        refreshExpiryFailureIssue();
}

void AppModel::resolvePrompts(const QSet<QUuid>& ids)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    for (const QUuid& id : ids)
        popupAutoSaveScheduler_.cancel(id);

    const std::optional<QUuid> current = currentPromptID();
    const bool currentResolved = current && ids.contains(*current);
    std::vector<QUuid> queue = promptQueue_;
    // The shown screenshot stays first unless it is resolved itself, so the popup keeps showing it.
    std::erase_if(queue, [&](const QUuid& id) { return ids.contains(id) && (currentResolved || id != *current); });
    if (queue != promptQueue_)
        setPromptQueue(std::move(queue));
    if (currentResolved)
        presentNextPrompt();
}

void AppModel::removeRecords(const QSet<QUuid>& ids)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    const QPointer<AppModel> self(this);
    resolvePrompts(ids);
    // Presenting the next screenshot reaches the popup, which could let the model go.
    if (!self)
        return;

    QSet<QUuid> selection = selectedItemIDs_;
    if (subtract(selection, ids))
        setSelectedItemIDs(std::move(selection));

    // The timer looks at the dates left once, not once for each record that goes.
    const ExpirationScheduler::Deferral deferral(expirationScheduler_);
    for (const QUuid& id : ids) {
        expirationScheduler_.removeExpiration(id);
        cancelAnalysis(id);
        cancelDownload(id);
        if (const auto held = itemAccess_.constFind(id); held != itemAccess_.constEnd()) {
            const QUrl url = *held;
            itemAccess_.erase(held);
            dependencies_.securityScope->stopAccessing(url);
        }
        protectedItems_.remove(id);
        passedOverWhileHeld_.remove(id);
        ownFileNowhere_.remove(id);
        unreachableExpirations_.remove(id);
        stepsAwaitingReach_.remove(id);
    }

    removeItems(ids);

    QSet<QUuid> unavailable = unavailableItemIDs_;
    if (subtract(unavailable, ids))
        setUnavailableItemIDs(std::move(unavailable));
    QSet<QUuid> evicted = evictedItemIDs_;
    if (subtract(evicted, ids))
        setEvictedItemIDs(std::move(evicted));
    QSet<QUuid> inCloud = iCloudItemIDs_;
    if (subtract(inCloud, ids))
        setICloudItemIDs(std::move(inCloud));

    bool hadFailures = false;
    for (const QUuid& id : ids)
        hadFailures = expirationFailures_.remove(id) > 0 || hadFailures;
    if (hadFailures)
        refreshExpiryFailureIssue();
}

} // namespace quillfern
