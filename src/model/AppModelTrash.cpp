// Moving screenshots to the Trash, or deleting them, and forgetting every record.

#include "model/AppModel.h"

#include "imaging/ImageOperations.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <memory>

namespace quillfern {

bool AppModel::deletes(DisposalReason reason) const
{
    switch (reason) {
    case DisposalReason::chosen:
        return deletesChosenImmediately_;
    case DisposalReason::expired:
        return deletesExpiredImmediately_;
    case DisposalReason::deleteImmediately:
        return true;
    case DisposalReason::trashOnly:
        return false;
    }
    return false;
}

void AppModel::disposeFile(const ScreenshotItem& item, bool deleting, std::function<void(TrashOutcome)> done)
{
    assertMainThread();
    if (protectedItems_.contains(item.id)) {
        done(TrashOutcome::inUse);
        return;
    }
    const std::optional<std::size_t> index = indexOfItem(item.id);
    // A file already on its way to the Trash is not thrown away twice.
    if (!index || disposingIDs_.contains(item.id)) {
        done(TrashOutcome::notTracked);
        return;
    }
    const QUuid id = item.id;
    disposingIDs_.insert(id);
    // Written down at once: a quit before the file's turn comes leaves it to the next start, and
    // the popup offers it no more.
    const QPointer<AppModel> self(this);
    noteDisposals({id}, deleting);
    if (!self)
        return;
    // In turn with the record's renames: the file is looked at where the last rename left it.
    renameTurns_.ask({id}, [self, id, deleting, done = std::move(done)]() mutable {
        if (!self)
            return;
        const std::optional<std::size_t> at = self->indexOfItem(id);
        if (!at) {
            self->disposingIDs_.remove(id);
            done(TrashOutcome::notTracked);
            if (self)
                self->renameTurns_.done({id});
            return;
        }
        const std::vector<FileDisposal::Request> requests{self->disposalRequest(*at, deleting)};
        const std::uint64_t run = ++self->disposalRuns_;
        auto progress = std::make_shared<FileDisposal::Progress>(1);
        self->disposalsUnderWay_.insert(run, {{id}, progress});
        auto job = [requests, progress, services = self->disposalServices()](std::stop_token) {
            return FileDisposal::run(requests, services, progress);
        };
        self->workOn(requests.front().url).run(std::move(job), self, [self, id, run, requests, done = std::move(done)](std::vector<FileDisposal::Outcome> outcomes) {
            self->disposalsUnderWay_.remove(run);
            self->disposingIDs_.remove(id);
            const TrashOutcome outcome = self->settleDisposal(id, requests.front(), outcomes.front());
            // Still here: the note goes before anything is said, and the popup shows it again.
            if (outcome != TrashOutcome::removed) {
                self->dropDisposalNotes({id});
                if (self)
                    self->saveNow();
            }
            if (!self)
                return;
            self->lookAgainOnceFree(id);
            done(outcome);
            if (self)
                self->renameTurns_.done({id});
        });
    });
}

FileDisposal::Request AppModel::disposalRequest(std::size_t position, bool deleting)
{
    const ScreenshotItem& item = items_[position];
    return {item.url, item.fileIdentity, deleting, std::nullopt};
}

FileDisposal::Services AppModel::disposalServices() const
{
    // A missing file is gone only where its folder is there. In the watched folder that is the
    // folder chosen, on its own disk: an unplugged disk leaves an empty folder at its mount point,
    // where every file is missing and none is gone.
    auto reachable = [probes = folderLookProbes(), folder = watchFolderURL_, paths = watchFolderPaths_,
                      expected = watchFolderIdentity_](const QUrl& url) {
        if (!probes.isFolderReachable || !probes.isFolderReachable(url))
            return false;
        if (!folder || !paths)
            return true;
        const QString key = canonicalPath(url);
        if (key != paths->canonical && !isInsideFolder(key, paths))
            return true;
        return !folderProblemWith(probes, *folder, expected);
    };
    return {dependencies_.fileOperations, dependencies_.fileIdentity, std::move(reachable)};
}

bool AppModel::disposalStillApplies(const QUuid& id, const FileDisposal::Request& request,
                                    std::optional<ItemPlace> place) const
{
    const std::optional<std::size_t> index = indexOfItem(id, place);
    return !index || (items_[*index].url == request.url && items_[*index].fileIdentity == request.identity);
}

AppModel::TrashOutcome AppModel::settleDisposal(const QUuid& id, const FileDisposal::Request& request,
                                                FileDisposal::Outcome outcome, std::optional<ItemPlace> place)
{
    // Renamed or moved while the worker waited: what it found at the old path says nothing of the
    // file the record names now, which is followed as any look at the disk would.
    if (!disposalStillApplies(id, request, place)) {
        reconcileItem(id);
        return TrashOutcome::notTracked;
    }
    switch (outcome.result) {
    case FileDisposal::Result::disposed:
        return TrashOutcome::removed;
    case FileDisposal::Result::noTrash:
        return TrashOutcome::noTrash;
    case FileDisposal::Result::failed:
        return outcome.diskFull ? TrashOutcome::diskFull : TrashOutcome::failed;
    case FileDisposal::Result::notOwnFile:
    case FileDisposal::Result::outsideFolder:
        // The record looks for its own file; the item that has its name stays untouched.
        reconcileItem(id);
        return TrashOutcome::notOwnFile;
    case FileDisposal::Result::missing:
        break;
    }
    // Gone from a folder that is there: someone else removed it, which is what was asked for.
    if (outcome.folderReachable)
        return TrashOutcome::removed;
    if (indexOfItem(id, place) && !unavailableItemIDs_.contains(id)) {
        QSet<QUuid> unavailable = unavailableItemIDs_;
        unavailable.insert(id);
        setUnavailableItemIDs(std::move(unavailable));
    }
    return TrashOutcome::unreachable;
}

void AppModel::moveToTrash(const ScreenshotItem& item, ErrorScope scope, DisposalReason reason,
                           std::function<void(TrashOutcome)> done)
{
    assertMainThread();
    const bool deleting = deletes(reason);
    const QUuid id = item.id;
    disposeFile(item, deleting, [this, item, id, scope, deleting, done = std::move(done)](TrashOutcome outcome) {
        // The name as the record has it when the answer comes.
        const std::optional<std::size_t> index = indexOfItem(id);
        const QString fileName = (index ? items_[*index].url : item.url).fileName();
        const QPointer<AppModel> self(this);
        reportDisposal(id, fileName, outcome, deleting, scope);
        if (self && done)
            done(outcome);
    });
}

void AppModel::reportDisposal(const QUuid& id, const QString& fileName, TrashOutcome outcome, bool deleting,
                              ErrorScope scope)
{
    switch (outcome) {
    case TrashOutcome::removed: {
        const QPointer<AppModel> self(this);
        removeRecords({id});
        if (self)
            saveNow();
        return;
    }
    case TrashOutcome::notTracked:
        return;
    case TrashOutcome::inUse:
        //: Title of the error shown when a screenshot can't be moved to the Trash or deleted because the crop editor or a save dialog has it open.
        reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot Is in Use")),
                                      //: Message of the error shown when a screenshot can't be moved to the Trash or deleted because the crop editor or a save dialog has it open.
                                      localized(QT_TRANSLATE_NOOP("Quillfern", "Close the crop editor or save dialog before deleting this screenshot."))),
                    scope);
        return;
    case TrashOutcome::failed: {
        const QString message = deleting
            //: Message when the file system refused to delete a screenshot. %@ is the file name with its extension.
            ? localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be deleted. It is still in Quillfern. Check that you can change files in its folder, then try again."),
                        {fileName})
            //: Message when the file system refused to move a screenshot to the Trash. %@ is the file name with its extension.
            : localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be moved to Trash. It is still in Quillfern. Check that you can change files in its folder, then try again."),
                        {fileName});
        reportError(ScopedError::make(disposalErrorTitle(deleting), message), scope);
        return;
    }
    case TrashOutcome::diskFull: {
        // Checking what may be changed in the folder would not help: room is what is missing.
        const QString message = deleting
            //: Message when a screenshot couldn't be deleted because its disk is full. %@ is the file name with its extension.
            ? localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be deleted. It is still in Quillfern. Its disk is full (No space left on device): free up space on it, then try again."),
                        {fileName})
            //: Message when a screenshot couldn't be moved to the Trash because its disk is full. %@ is the file name with its extension.
            : localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be moved to Trash. It is still in Quillfern. Its disk is full (No space left on device): free up space on it, then try again."),
                        {fileName});
        reportError(ScopedError::make(disposalErrorTitle(deleting), message), scope);
        return;
    }
    case TrashOutcome::unreachable:
        reportError(ScopedError::make(disposalErrorTitle(deleting), renameUnavailableMessage(fileName)), scope);
        return;
    case TrashOutcome::notOwnFile:
        reportError(notOwnFileError(id, fileName, RefusedStep::disposal), scope);
        return;
    case TrashOutcome::noTrash: {
        ScopedError error = ScopedError::make(disposalErrorTitle(false),
                                              //: Message when a screenshot's drive has no Trash to move it to. %@ is the file name with its extension.
                                              localized(QT_TRANSLATE_NOOP("Quillfern", "This drive has no Trash. “%@” is still in Quillfern; you can delete it immediately instead."),
                                                        {fileName}));
        error.deletionOffer = {id};
        reportError(error, scope);
        return;
    }
    }
}

void AppModel::moveItemsToTrash(const std::vector<ScreenshotItem>& items, ErrorScope scope, DisposalReason reason)
{
    assertMainThread();
    if (items.size() == 1) {
        moveToTrash(items.front(), scope, reason);
        return;
    }
    std::vector<QUuid> ids;
    ids.reserve(items.size());
    for (const ScreenshotItem& item : items)
        ids.push_back(item.id);
    moveItemsToTrash(ids, scope, reason);
}

void AppModel::moveItemsToTrash(const std::vector<QUuid>& chosen, ErrorScope scope, DisposalReason reason)
{
    assertMainThread();
    if (chosen.size() == 1) {
        if (const auto at = indexOfItem(chosen.front())) {
            const ScreenshotItem record = items_[*at];
            moveToTrash(record, scope, reason);
        }
        return;
    }
    const bool deleting = deletes(reason);
    std::vector<QUuid> ids;
    int inUse = 0;
    for (const QUuid& id : chosen) {
        if (protectedItems_.contains(id)) {
            ++inUse;
            continue;
        }
        if (disposingIDs_.contains(id))
            continue;
        ids.push_back(id);
        disposingIDs_.insert(id);
    }
    const QSet<QUuid> held(ids.begin(), ids.end());
    const QPointer<AppModel> self(this);
    // Written down when confirmed: a quit before the workers are done leaves the rest to the next
    // start.
    noteDisposals(held, deleting);
    if (!self)
        return;
    // In turn with the records' renames: each file is looked at where the last rename left it.
    renameTurns_.ask(held, [self, ids, held, inUse, deleting, scope] {
        if (self)
            self->startDisposals(ids, held, inUse, deleting, scope);
    });
}

void AppModel::startDisposals(std::vector<QUuid> ids, const QSet<QUuid>& held, int inUse, bool deleting, ErrorScope scope,
                              bool leftByLastRun)
{
    // The positions found once for the whole list: a list of thousands must not search it each time.
    const QHash<QUuid, std::size_t> positions = recordPositions(held);
    std::vector<FileDisposal::Request> requests;
    std::erase_if(ids, [&](const QUuid& id) {
        if (positions.contains(id))
            return false;
        disposingIDs_.remove(id);
        return true;
    });
    std::vector<ItemPlace> askedAt;
    for (const QUuid& id : ids) {
        const std::size_t position = positions.value(id);
        askedAt.push_back(itemPlace(position));
        requests.push_back(disposalRequest(position, deleting));
    }
    const std::uint64_t run = ++disposalRuns_;
    auto progress = std::make_shared<FileDisposal::Progress>(requests.size());
    disposalsUnderWay_.insert(run, {ids, progress});
    auto job = [requests, progress, services = disposalServices()](std::stop_token) {
        return FileDisposal::run(requests, services, progress);
    };
    BackgroundRunner& line = requests.empty() ? *runtime_.runner : workOn(requests.front().url);
    line.run(std::move(job), this, [this, run, ids, held, askedAt, requests, inUse, deleting, scope, leftByLastRun](std::vector<FileDisposal::Outcome> outcomes) {
        disposalsUnderWay_.remove(run);
        DisposalCounts counts;
        counts.inUse = inUse;
        QSet<QUuid> removed;
        QSet<QUuid> stayed;
        QSet<QUuid> away;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            disposingIDs_.remove(ids[i]);
            // Each record is tried first where it was when asked: while the list stands, a list of
            // thousands is not searched once per record.
            switch (settleDisposal(ids[i], requests[i], outcomes[i], askedAt[i])) {
            case TrashOutcome::removed:
                removed.insert(ids[i]);
                break;
            case TrashOutcome::notTracked:
            case TrashOutcome::inUse:
                break;
            case TrashOutcome::failed:
            case TrashOutcome::diskFull:
                ++counts.failed;
                break;
            case TrashOutcome::unreachable:
                // Confirmed before the last quit and out of reach now: it stays written down, and
                // goes once its disk is back.
                if (leftByLastRun)
                    away.insert(ids[i]);
                else
                    ++counts.unreachable;
                break;
            case TrashOutcome::notOwnFile:
                // A file the person changed after choosing to throw it away is theirs again.
                ++(leftByLastRun ? counts.changed : counts.moved);
                break;
            case TrashOutcome::noTrash:
                ++counts.noTrash;
                counts.withoutTrash.append(ids[i]);
                break;
            }
            if (!removed.contains(ids[i]) && !away.contains(ids[i]))
                stayed.insert(ids[i]);
        }
        // Those that stay are told apart from the ones on their way before anything is said.
        const QPointer<AppModel> alive(this);
        dropDisposalNotes(stayed);
        if (!alive)
            return;
        awaitReach(away);
        // Saved with the last slice of the records that went, or now when none went.
        if (removed.isEmpty() && !stayed.isEmpty())
            saveNow();
        // What the landing says, once its records have gone.
        auto landed = [this, ids, held, removed, counts, deleting, scope] {
            // Only the records that stay are looked at again: thousands gone must not leave a turn
            // each that searches the list for a record no longer in it.
            for (const QUuid& id : ids) {
                if (!removed.contains(id))
                    lookAgainOnceFree(id);
            }
            const QPointer<AppModel> self(this);
            if (std::optional<ScopedError> error = trashSummaryError(counts, deleting)) {
                error->deletionOffer = counts.withoutTrash;
                reportError(*error, scope);
            }
            if (self)
                renameTurns_.done(held);
        };
        removeRecordsByTurns(std::make_shared<const std::vector<QUuid>>(removed.begin(), removed.end()), 0,
                             std::move(landed));
    });
}

void AppModel::removeRecordsByTurns(std::shared_ptr<const std::vector<QUuid>> ids, std::size_t from,
                                    std::function<void()> then)
{
    assertMainThread();
    const std::size_t to = std::min(ids->size(), from + kRecordsRemovedPerTurn);
    const QPointer<AppModel> self(this);
    if (from < to) {
        removeRecords(QSet<QUuid>(ids->begin() + std::ptrdiff_t(from), ids->begin() + std::ptrdiff_t(to)));
        if (!self)
            return;
    }
    if (to < ids->size()) {
        runtime_.loop->post([self, ids = std::move(ids), to, then = std::move(then)]() mutable {
            if (self)
                self->removeRecordsByTurns(std::move(ids), to, std::move(then));
        });
        return;
    }
    if (!ids->empty())
        saveNow();
    then();
}

ScopedError AppModel::notOwnFileError(const QUuid& id, const QString& fileName, RefusedStep step) const
{
    const bool disposal = step == RefusedStep::disposal;
    // Searched for already and found nowhere: saying that it is looked for would promise what
    // cannot come.
    const bool nowhere = ownFileNowhere_.contains(id);
    const char* title = nowhere
        //: Title of the error shown when another item now has a screenshot's name and the screenshot itself was found nowhere, so nothing was moved to the Trash, deleted, renamed or moved.
        ? QT_TRANSLATE_NOOP("Quillfern", "Screenshot Not Found")
        //: Title of the error shown when the file at a screenshot's path is no longer the screenshot, so nothing was moved to the Trash, deleted, renamed or moved.
        : QT_TRANSLATE_NOOP("Quillfern", "Screenshot Has Moved");
    const char* message = nowhere
        ? (disposal
               //: Message of the error shown when another item now has a screenshot's name and the screenshot itself was found nowhere, so nothing was moved to the Trash or deleted. %@ is the file name with its extension.
               ? QT_TRANSLATE_NOOP("Quillfern", "Another item now has the name “%@”, so nothing was thrown away. The screenshot itself wasn’t found in its folder or anywhere it was moved to.")
               //: Message of the error shown when another item now has a screenshot's name and the screenshot itself was found nowhere, so nothing was renamed or moved. %@ is the file name with its extension.
               : QT_TRANSLATE_NOOP("Quillfern", "Another item now has the name “%@”, so nothing was renamed or moved. The screenshot itself wasn’t found in its folder or anywhere it was moved to."))
        : (disposal
               //: Message of the error shown when another item now has a screenshot's name, so nothing was moved to the Trash or deleted. %@ is the file name with its extension.
               ? QT_TRANSLATE_NOOP("Quillfern", "Another item now has the name “%@”, so nothing was thrown away. Quillfern is looking for where the screenshot went.")
               //: Message of the error shown when another item now has a screenshot's name, so nothing was renamed or moved. %@ is the file name with its extension.
               : QT_TRANSLATE_NOOP("Quillfern", "Another item now has the name “%@”, so nothing was renamed or moved. Quillfern is looking for where the screenshot went."));
    return ScopedError::make(localized(title), localized(message, {fileName}));
}

QString AppModel::movedCountSentence(int count)
{
    //: Sentence of the error shown when other items now have the names of several screenshots, so those were not moved to the Trash, deleted or renamed. %lld is the count.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots have moved, and other items have their names; those were left alone."),
                     {static_cast<long long>(count)});
}

QString AppModel::disposalErrorTitle(bool deleting)
{
    if (deleting) {
        //: Title of the error shown when a screenshot couldn't be deleted.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Delete Screenshot"));
    }
    //: Title of the error shown when a screenshot couldn't be moved to the Trash.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Move to Trash"));
}

std::optional<ScopedError> AppModel::trashSummaryError(int inUse, int failed, int unreachable, bool deleting)
{
    DisposalCounts counts;
    counts.inUse = inUse;
    counts.failed = failed;
    counts.unreachable = unreachable;
    return trashSummaryError(counts, deleting);
}

std::optional<ScopedError> AppModel::trashSummaryError(const DisposalCounts& counts, bool deleting)
{
    const int inUse = counts.inUse;
    const int failed = counts.failed;
    const int unreachable = counts.unreachable;
    if (inUse == 0 && failed == 0 && unreachable == 0 && counts.moved == 0 && counts.noTrash == 0 && counts.changed == 0)
        return std::nullopt;
    QStringList sentences;
    if (inUse > 0) {
        //: Sentence of the error shown when several screenshots couldn't be moved to the Trash or deleted because the crop editor or a save dialog has them open. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots are open in the crop editor or a save dialog."),
                               {static_cast<long long>(inUse)});
    }
    if (failed > 0) {
        //: Sentence of the error shown when the file system refused to move several screenshots to the Trash, or to delete them. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots couldn’t be moved. Check that you can change files in their folder."),
                               {static_cast<long long>(failed)});
    }
    if (unreachable > 0)
        sentences << unavailableCountSentence(unreachable);
    if (counts.moved > 0) {
        sentences << movedCountSentence(counts.moved);
    }
    if (counts.changed > 0) {
        //: Sentence of the error shown when screenshots chosen for the Trash (or for deletion) before Quillfern last quit had changed by the time it could finish, so they were kept. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots changed after you chose to throw them away, so they were left alone."),
                               {static_cast<long long>(counts.changed)});
    }
    if (counts.noTrash > 0) {
        //: Sentence of the error shown when several screenshots are on drives that have no Trash. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots are on a drive that has no Trash; you can delete them immediately instead."),
                               {static_cast<long long>(counts.noTrash)});
    }
    //: Closing sentence of the error shown when not every selected screenshot could be moved to the Trash or deleted.
    sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "They are still in Quillfern."));
    const QString title = deleting
        //: Title of the error shown when not every selected screenshot could be deleted.
        ? localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Delete Every Screenshot"))
        //: Title of the error shown when not every selected screenshot could be moved to the Trash.
        : localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Move Every Screenshot to Trash"));
    return ScopedError::make(title, sentences.join(QLatin1Char(' ')));
}

void AppModel::clearRecords()
{
    assertMainThread();
    if (items_.empty())
        return;
    QSet<QUuid> ids;
    for (const ScreenshotItem& item : items_)
        ids.insert(item.id);
    const QPointer<AppModel> self(this);
    removeRecords(ids);
    if (!self)
        return;
    saveNow();
    // The copies of the list made before it could be lost keep every text that clearing forgets.
    // On the writer's runner, after the empty list is handed to it.
    BackgroundRunner& writer = runtime_.writer ? *runtime_.writer : *runtime_.runner;
    writer.submit([store = dependencies_.recordStore](std::stop_token) -> BackgroundRunner::Completion {
        if (store)
            store->removeBackups();
        return {};
    }, {});
}

} // namespace quillfern
