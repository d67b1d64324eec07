// Temporary and Keep: decisions that change a screenshot's state and leave its file alone (but for
// the popup's typed name).

#include "model/AppModel.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace quillfern {

void AppModel::makeTemporary(const QUuid& id, TemporaryDuration duration, const std::optional<QString>& typedName)
{
    assertMainThread();
    std::optional<std::size_t> index = indexOfItem(id);
    if (!index || items_[*index].state != ScreenshotItem::State::pending || refusesDecisionOnLeaving(id, ErrorScope::prompt))
        return;
    if (typedName) {
        // The decision stands whatever the rename gave.
        renameFromPrompt(*index, *typedName);
        index = indexOfItem(id);
        if (!index)
            return;
    }
    rememberTemporaryDuration(duration);
    markTemporary({*index}, expirationDate(duration, dependencies_.now()));
    expirationScheduler_.reschedule();

    const QPointer<AppModel> self(this);
    resolvePrompts({id});
    if (!self)
        return;
    saveNow();
}

namespace {

std::vector<QUuid> idsOf(const std::vector<ScreenshotItem>& items)
{
    std::vector<QUuid> ids;
    ids.reserve(items.size());
    for (const ScreenshotItem& item : items)
        ids.push_back(item.id);
    return ids;
}

QSet<QUuid> keysOf(const QHash<QUuid, std::size_t>& positions)
{
    QSet<QUuid> keys;
    keys.reserve(positions.size());
    for (auto at = positions.keyBegin(); at != positions.keyEnd(); ++at)
        keys.insert(*at);
    return keys;
}

} // namespace

QHash<QUuid, std::size_t> AppModel::decidablePositions(const std::vector<QUuid>& ids,
                                                       bool (*decidable)(const ScreenshotItem&))
{
    // One screenshot on its way to the Trash is said to be; among several, its row says so.
    if (ids.size() == 1 && refusesDecisionOnLeaving(ids.front(), ErrorScope::inbox))
        return {};
    QSet<QUuid> wanted;
    wanted.reserve(qsizetype(ids.size()));
    for (const QUuid& id : ids) {
        if (!unavailableItemIDs_.contains(id))
            wanted.insert(id);
    }
    QHash<QUuid, std::size_t> positions = wanted.isEmpty() ? QHash<QUuid, std::size_t>() : recordPositions(wanted);
    // A decision on a screenshot on its way to the Trash would be shown and then dropped with it.
    positions.removeIf([&](const QHash<QUuid, std::size_t>::iterator& at) {
        return !decidable(items_[at.value()]) || isBeingDisposed(items_[at.value()]);
    });
    return positions;
}

void AppModel::makeItemsTemporary(const std::vector<ScreenshotItem>& items, TemporaryDuration duration)
{
    makeItemsTemporary(idsOf(items), duration);
}

void AppModel::makeItemsTemporary(const std::vector<QUuid>& ids, TemporaryDuration duration)
{
    assertMainThread();
    // Only pending screenshots that can be reached: a Saved one is never given an expiry, which
    // would move a kept screenshot to the Trash.
    const QHash<QUuid, std::size_t> positions = decidablePositions(ids, [](const ScreenshotItem& item) {
        return item.state == ScreenshotItem::State::pending;
    });
    if (positions.isEmpty())
        return;
    rememberTemporaryDuration(duration);
    // One reading of the clock: screenshots decided together expire together.
    const Date expiresAt = expirationDate(duration, dependencies_.now());
    markTemporary(placesInListOrder(positions), expiresAt);
    expirationScheduler_.reschedule();
    const QSet<QUuid> resolved = keysOf(positions);
    const QPointer<AppModel> self(this);
    resolvePrompts(resolved);
    if (!self)
        return;
    saveNow();
}

void AppModel::keepItems(const std::vector<ScreenshotItem>& items)
{
    keepItems(idsOf(items));
}

void AppModel::keepItems(const std::vector<QUuid>& ids)
{
    assertMainThread();
    const QHash<QUuid, std::size_t> positions = decidablePositions(ids, [](const ScreenshotItem& item) {
        return item.state != ScreenshotItem::State::permanent;
    });
    if (positions.isEmpty())
        return;
    {
        // Temporary records kept together: the timer looks at the dates left once.
        const ExpirationScheduler::Deferral deferral(expirationScheduler_);
        makePermanent(placesInListOrder(positions));
    }
    const QSet<QUuid> resolved = keysOf(positions);
    const QPointer<AppModel> self(this);
    resolvePrompts(resolved);
    if (!self)
        return;
    saveNow();
}

// The expiry is armed by the caller's reschedule.
void AppModel::markTemporary(const std::vector<std::size_t>& positions, Date expiresAt)
{
    updateItems(positions, [expiresAt](ScreenshotItem& item) {
        item.state = ScreenshotItem::State::temporary;
        item.expiresAt = expiresAt;
    });
    for (const std::size_t position : positions)
        expirationScheduler_.expirations.insert(items_[position].id, expiresAt);
}

QHash<QUuid, std::size_t> AppModel::recordPositions() const
{
    QHash<QUuid, std::size_t> positions;
    positions.reserve(static_cast<qsizetype>(itemIDs_.size()));
    // Backwards, so that the first record with an id wins. The ids lie side by side, apart from
    // the records: a walk over tens of thousands reads a fraction of the memory.
    for (std::size_t i = itemIDs_.size(); i-- > 0;)
        positions.insert(itemIDs_[i], i);
    return positions;
}

QHash<QUuid, std::size_t> AppModel::recordPositions(const QSet<QUuid>& ids) const
{
    QHash<QUuid, std::size_t> positions;
    // One record (the popup's Keep): a plain comparison per record, without a lookup each.
    if (ids.size() == 1) {
        if (const auto at = indexOfItem(*ids.begin()))
            positions.insert(*ids.begin(), *at);
        return positions;
    }
    // The newest records come first, and a decision is mostly about them: the walk ends once every
    // id is found.
    for (std::size_t i = 0; i < itemIDs_.size() && positions.size() < ids.size(); ++i) {
        if (ids.contains(itemIDs_[i]) && !positions.contains(itemIDs_[i]))
            positions.insert(itemIDs_[i], i);
    }
    return positions;
}

} // namespace quillfern
