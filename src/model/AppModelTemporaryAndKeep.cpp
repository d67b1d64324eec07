// Temporary and Keep: decisions that change a screenshot's state and leave its file alone (but for
// the popup's typed name).

#include "model/AppModel.h"

#include "platform/MainThread.h"

namespace quillfern {

void AppModel::makeTemporary(const QUuid& id, TemporaryDuration duration, const std::optional<QString>& typedName)
{
    assertMainThread();
    std::optional<std::size_t> index = indexOfItem(id);
    if (!index || items_[*index].state != ScreenshotItem::State::pending)
        return;
    if (typedName) {
        // The decision stands whatever the rename gave.
        renameFromPrompt(*index, *typedName);
        index = indexOfItem(id);
        if (!index)
            return;
    }
    rememberTemporaryDuration(duration);
    markTemporary(*index, expirationDate(duration, dependencies_.now()));
    expirationScheduler_.reschedule();

    const QPointer<AppModel> self(this);
    resolvePrompts({id});
    if (!self)
        return;
    saveNow();
}

void AppModel::makeItemsTemporary(const std::vector<ScreenshotItem>& items, TemporaryDuration duration)
{
    assertMainThread();
    // Only pending screenshots that can be reached: a Saved one is never given an expiry, which
    // would move a kept screenshot to the Trash.
    std::vector<QUuid> ids;
    for (const ScreenshotItem& item : items) {
        if (item.state == ScreenshotItem::State::pending && !unavailableItemIDs_.contains(item.id))
            ids.push_back(item.id);
    }
    if (ids.empty())
        return;
    rememberTemporaryDuration(duration);
    // One reading of the clock: screenshots decided together expire together.
    const Date expiresAt = expirationDate(duration, dependencies_.now());

    const QHash<QUuid, std::size_t> positions = recordPositions();
    QSet<QUuid> resolved;
    for (const QUuid& id : ids) {
        const auto found = positions.constFind(id);
        if (found == positions.constEnd() || items_[*found].state != ScreenshotItem::State::pending)
            continue;
        markTemporary(*found, expiresAt);
        resolved.insert(id);
    }
    if (!resolved.isEmpty())
        expirationScheduler_.reschedule();
    const QPointer<AppModel> self(this);
    resolvePrompts(resolved);
    if (!self)
        return;
    saveNow();
}

void AppModel::keepItems(const std::vector<ScreenshotItem>& items)
{
    assertMainThread();
    std::vector<QUuid> ids;
    for (const ScreenshotItem& item : items) {
        if (item.state != ScreenshotItem::State::permanent && !unavailableItemIDs_.contains(item.id))
            ids.push_back(item.id);
    }
    if (ids.empty())
        return;
    const QHash<QUuid, std::size_t> positions = recordPositions(QSet<QUuid>(ids.begin(), ids.end()));
    QSet<QUuid> resolved;
    {
        // Temporary records kept together: the timer looks at the dates left once.
        const ExpirationScheduler::Deferral deferral(expirationScheduler_);
        for (const QUuid& id : ids) {
            const auto found = positions.constFind(id);
            if (found == positions.constEnd())
                continue;
            makePermanent(*found);
            resolved.insert(id);
        }
    }
    const QPointer<AppModel> self(this);
    resolvePrompts(resolved);
    if (!self)
        return;
    saveNow();
}

// The expiry is armed by the caller's reschedule.
void AppModel::markTemporary(std::size_t position, Date expiresAt)
{
    ScreenshotItem item = items_[position];
    const QUuid id = item.id;
    item.state = ScreenshotItem::State::temporary;
    setItem(position, item);
    item.expiresAt = expiresAt;
    setItem(position, std::move(item));
    expirationScheduler_.expirations.insert(id, expiresAt);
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
