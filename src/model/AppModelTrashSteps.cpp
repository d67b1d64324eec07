// Steps under way on a record: a confirmed disposal and a typed name are written on the record when
// they are asked for, so that a quit before they finish leaves them to the next start; a record on
// its way out takes no other decision meanwhile.

#include "model/AppModel.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "records/FilenameRules.h"

#include <algorithm>

namespace quillfern {

QSet<QUuid> AppModel::askedIDs(const std::vector<RenameAsk>& asks)
{
    QSet<QUuid> ids;
    for (const RenameAsk& ask : asks)
        ids.insert(ask.id);
    return ids;
}

std::vector<std::size_t> AppModel::placesInListOrder(const QHash<QUuid, std::size_t>& positions)
{
    std::vector<std::size_t> places(positions.cbegin(), positions.cend());
    std::sort(places.begin(), places.end());
    return places;
}

bool AppModel::isBeingDisposed(const ScreenshotItem& item) const
{
    return item.pendingDisposal.has_value() || disposingIDs_.contains(item.id);
}

bool AppModel::isBeingDisposed(const QUuid& id) const
{
    assertMainThread();
    if (disposingIDs_.contains(id))
        return true;
    const std::optional<std::size_t> at = indexOfItem(id);
    return at && items_[*at].pendingDisposal.has_value();
}

bool AppModel::refusesDecisionOnLeaving(const QUuid& id, ErrorScope scope)
{
    assertMainThread();
    const std::optional<std::size_t> at = indexOfItem(id);
    if (!at || !isBeingDisposed(items_[*at]))
        return false;
    // The popup has moved on from it: a late click there says nothing about the one it shows now.
    if (scope == ErrorScope::prompt && lastVisiblePromptID_ != id)
        return true;
    const ScreenshotItem& item = items_[*at];
    const QString fileName = item.url.fileName();
    if (item.pendingDisposal == ScreenshotItem::Disposal::deletion) {
        //: Title of the error shown when the person tries to decide on, rename or move a screenshot that is being deleted.
        reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot Is Being Deleted")),
                                      //: Message of the error shown when the person tries to decide on, rename or move a screenshot that is being deleted. %@ is the file name with its extension.
                                      localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” is being deleted, so nothing else can be done with it. If it can’t be deleted, it stays in Quillfern and you’ll be told why."),
                                                {fileName})),
                    scope);
        return true;
    }
    //: Title of the error shown when the person tries to decide on, rename or move a screenshot that is on its way to the Trash.
    reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot Is Being Moved to Trash")),
                                  //: Message of the error shown when the person tries to decide on, rename or move a screenshot that is on its way to the Trash. %@ is the file name with its extension.
                                  localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” is on its way to the Trash, so nothing else can be done with it. If it can’t be moved, it stays in Quillfern and you’ll be told why."),
                                            {fileName})),
                scope);
    return true;
}

void AppModel::noteDisposals(const QSet<QUuid>& ids, bool deleting)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    const ScreenshotItem::Disposal disposal = deleting ? ScreenshotItem::Disposal::deletion : ScreenshotItem::Disposal::trash;
    updateItems(placesInListOrder(recordPositions(ids)), [disposal](ScreenshotItem& item) { item.pendingDisposal = disposal; });
    const std::optional<QUuid> shown = currentPromptID();
    QSet<QUuid> queued;
    for (const QUuid& id : ids) {
        if (promptQueueIDs_.contains(id)) {
            leftPromptQueue_.insert(id, shown == id);
            queued.insert(id);
        }
    }
    const QPointer<AppModel> self(this);
    // The popup moves on: a screenshot on its way to the Trash is offered no other decision.
    resolvePrompts(queued);
    if (self)
        saveNow();
}

void AppModel::dropDisposalNotes(const QSet<QUuid>& ids)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    QHash<QUuid, std::size_t> positions = recordPositions(ids);
    positions.removeIf([this](const QHash<QUuid, std::size_t>::iterator& at) { return !items_[at.value()].pendingDisposal; });
    updateItems(placesInListOrder(positions), [](ScreenshotItem& item) { item.pendingDisposal.reset(); });
    std::optional<QUuid> shownFirst;
    std::vector<QUuid> waitAgain;
    for (const QUuid& id : ids) {
        const auto left = leftPromptQueue_.constFind(id);
        if (left == leftPromptQueue_.constEnd())
            continue;
        const bool wasShown = *left;
        leftPromptQueue_.erase(left);
        // Decided or gone meanwhile: nothing waits.
        if (!waitingRecords_.isPending(id))
            continue;
        if (wasShown)
            shownFirst = id;
        else
            waitAgain.push_back(id);
    }
    const QPointer<AppModel> self(this);
    if (shownFirst && !promptQueueIDs_.contains(*shownFirst)) {
        // Back where it was, so that what went wrong is said on its own popup.
        std::vector<QUuid> queue = promptQueue_;
        queue.insert(queue.begin(), *shownFirst);
        setPromptQueue(std::move(queue));
        returnsQuietly_ = true;
        presentNextPrompt();
        if (!self)
            return;
        returnsQuietly_ = false;
    }
    for (const QUuid& id : waitAgain) {
        enqueuePrompt(id);
        if (!self)
            return;
    }
}

void AppModel::recordDisposalsDone()
{
    assertMainThread();
    QSet<QUuid> gone;
    for (const DisposalUnderWay& run : std::as_const(disposalsUnderWay_)) {
        for (std::size_t i = 0; i < run.ids.size() && i < run.progress->gone.size(); ++i) {
            if (run.progress->gone[i].load())
                gone.insert(run.ids[i]);
        }
    }
    for (const QUuid& id : std::as_const(gone))
        leftPromptQueue_.remove(id);
    if (gone.isEmpty())
        return;
    const QPointer<AppModel> self(this);
    // Their answer, should it still come, finds them gone and says nothing more of them.
    removeRecords(gone);
    // Waits for the quit's write, which takes it.
    if (self)
        scheduleSave();
}

void AppModel::noteTypedNames(const std::vector<RenameAsk>& asks)
{
    assertMainThread();
    const QHash<QUuid, std::size_t> positions = recordPositions(askedIDs(asks));
    std::vector<std::size_t> places;
    // The last name asked for a record is the one its file keeps.
    QHash<QUuid, QString> names;
    for (const RenameAsk& ask : asks) {
        const auto at = positions.constFind(ask.id);
        if (at == positions.constEnd())
            continue;
        // A name that changes nothing is no step to finish.
        const std::optional<QString> name = sanitizedFilename(ask.name);
        if (!name || *name == items_[*at].displayName(ScreenshotNaming::original) || items_[*at].pendingName == ask.name)
            continue;
        if (!names.contains(ask.id))
            places.push_back(*at);
        names.insert(ask.id, ask.name);
    }
    if (places.empty())
        return;
    std::sort(places.begin(), places.end());
    updateItems(places, [&names](ScreenshotItem& item) { item.pendingName = names.value(item.id); });
    saveNow();
}

void AppModel::dropTypedNames(const std::vector<RenameAsk>& asks)
{
    assertMainThread();
    const QHash<QUuid, std::size_t> positions = recordPositions(askedIDs(asks));
    std::vector<std::size_t> places;
    for (const RenameAsk& ask : asks) {
        const auto at = positions.constFind(ask.id);
        // A name typed later is the one that waits now.
        if (at != positions.constEnd() && items_[*at].pendingName == ask.name
            && std::find(places.begin(), places.end(), *at) == places.end())
            places.push_back(*at);
    }
    if (places.empty())
        return;
    std::sort(places.begin(), places.end());
    updateItems(places, [](ScreenshotItem& item) { item.pendingName.reset(); });
    saveNow();
}

void AppModel::noteStepsLeftByLastRun()
{
    assertMainThread();
    disposalsLeftByLastRun_.clear();
    renamesLeftByLastRun_.clear();
    for (const ScreenshotItem& item : items_) {
        if (item.pendingDisposal) {
            disposalsLeftByLastRun_.push_back(item.id);
            // Held from now: nothing decides on it, and the start's look at the folder leaves it to
            // its disposal.
            disposingIDs_.insert(item.id);
        } else if (item.pendingName) {
            renamesLeftByLastRun_.push_back(item.id);
        }
    }
}

void AppModel::resumeStepsLeftByLastRun()
{
    assertMainThread();
    const std::vector<QUuid> disposals = std::exchange(disposalsLeftByLastRun_, {});
    const std::vector<QUuid> renames = std::exchange(renamesLeftByLastRun_, {});
    const QPointer<AppModel> self(this);
    resumeNotedDisposals(disposals);
    if (self)
        resumeTypedNames(renames);
}

void AppModel::resumeNotedDisposals(const std::vector<QUuid>& ids)
{
    assertMainThread();
    if (ids.empty())
        return;
    const QPointer<AppModel> self(this);
    const QHash<QUuid, std::size_t> positions = recordPositions(QSet<QUuid>(ids.begin(), ids.end()));
    std::vector<QUuid> byKind[2];
    for (const QUuid& id : ids) {
        const auto at = positions.constFind(id);
        if (at == positions.constEnd() || !items_[*at].pendingDisposal) {
            disposingIDs_.remove(id);
            lookAgainOnceFree(id);
            continue;
        }
        // Held from now until its answer, as every disposal.
        disposingIDs_.insert(id);
        byKind[*items_[*at].pendingDisposal == ScreenshotItem::Disposal::deletion ? 1 : 0].push_back(id);
    }
    for (int kind = 0; kind < 2; ++kind) {
        if (byKind[kind].empty())
            continue;
        const QSet<QUuid> held(byKind[kind].begin(), byKind[kind].end());
        // Each file is judged as it is now: one that changed since is left alone and said.
        renameTurns_.ask(held, [self, ids = byKind[kind], held, deleting = kind == 1] {
            if (self)
                self->startDisposals(ids, held, 0, deleting, ErrorScope::inbox, true);
        });
    }
}

void AppModel::resumeTypedNames(const std::vector<QUuid>& ids)
{
    assertMainThread();
    if (ids.empty())
        return;
    const QHash<QUuid, std::size_t> positions = recordPositions(QSet<QUuid>(ids.begin(), ids.end()));
    std::vector<RenameAsk> asks;
    for (const QUuid& id : ids) {
        const auto at = positions.constFind(id);
        if (at != positions.constEnd() && items_[*at].pendingName && !items_[*at].pendingDisposal)
            asks.push_back({id, *items_[*at].pendingName, true});
    }
    renameAndReport(std::move(asks), ErrorScope::inbox);
}

void AppModel::awaitReach(const QSet<QUuid>& ids)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    stepsAwaitingReach_.unite(ids);
    // Unavailable until a look at the disk finds the file again: that look is what carries the
    // step out.
    QSet<QUuid> unavailable = unavailableItemIDs_;
    const QHash<QUuid, std::size_t> positions = recordPositions(ids);
    for (auto at = positions.cbegin(); at != positions.cend(); ++at)
        unavailable.insert(at.key());
    if (unavailable.size() != unavailableItemIDs_.size())
        setUnavailableItemIDs(std::move(unavailable));
}

void AppModel::resumeStepsBackInReach(bool folderBack)
{
    assertMainThread();
    if (stepsAwaitingReach_.isEmpty())
        return;
    QSet<QUuid> back;
    for (auto at = stepsAwaitingReach_.begin(); at != stepsAwaitingReach_.end();) {
        if (!folderBack && unavailableItemIDs_.contains(*at)) {
            ++at;
            continue;
        }
        back.insert(*at);
        at = stepsAwaitingReach_.erase(at);
    }
    if (back.isEmpty())
        return;
    // On a turn of its own: the look that found the files is still writing what it found.
    const QPointer<AppModel> self(this);
    runtime_.loop->post([self, back, folderBack] {
        if (!self)
            return;
        const QHash<QUuid, std::size_t> positions = self->recordPositions(back);
        std::vector<QUuid> disposals;
        std::vector<QUuid> renames;
        QSet<QUuid> still;
        for (const std::size_t place : placesInListOrder(positions)) {
            const ScreenshotItem& item = self->items_[place];
            // Away again already, or held by a step that settles it first: it waits on.
            if ((!folderBack && self->unavailableItemIDs_.contains(item.id)) || self->disposingIDs_.contains(item.id))
                still.insert(item.id);
            else if (item.pendingDisposal)
                disposals.push_back(item.id);
            else if (item.pendingName)
                renames.push_back(item.id);
        }
        self->stepsAwaitingReach_.unite(still);
        self->resumeNotedDisposals(disposals);
        if (self)
            self->resumeTypedNames(renames);
    });
}

} // namespace quillfern
