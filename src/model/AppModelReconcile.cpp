// Reconciliation with the disk: the requests and their merging, the driver that runs one
// examination at a time off the main thread, the apply step, the watcher's status and removal
// reports, and the small operations that find and move a record.

#include "model/AppModel.h"

#include "imaging/ImageReplacement.h"
#include "imaging/MoveJournal.h"
#include "model/HeldFileStep.h"
#include "platform/MainThread.h"
#include "platform/NoReplaceMove.h"
#include "platform/NoReplaceWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

namespace quillfern {

namespace {

// A run that finds more than this many of the watched folder's records missing, and more than half
// of them, or every one, is not believed at once.
constexpr qsizetype kFewRecords = 3;
// How long after a run held removals back the run that may confirm them starts: a second look
// straight after the first sees the same misreading of the folder.
constexpr Duration kRemovalConfirmationDelay = std::chrono::seconds(5);
// Records the apply step settles in one turn of the loop.
constexpr std::size_t kAppliedPerTurn = 128;

// What the examination of a run gives back: its outcomes, the replacements settled first, and the
// record index built from the run's snapshot when the model had none.
struct SettledRun {
    ReconcileVerdicts verdicts;
    SettledSteps settled;
    std::optional<RecordIndex> index;
    // The folders of the records' files and of the files found, resolved: the window's thread keys
    // them by these.
    ResolvedFolders folders;
};

// The record index of a snapshot of the whole list, in list order. Forming a key outside the
// watched folder asks the file system, which is for a worker to do.
RecordIndex recordIndexOfSnapshot(const std::vector<ReconcileInput>& records, RecordKeyMaker& keys)
{
    RecordIndex index;
    index.paths.reserve(qsizetype(records.size()));
    index.entries.reserve(qsizetype(records.size()));
    index.keyCounts.reserve(qsizetype(records.size()));
    for (const ReconcileInput& record : records) {
        index.append(record.id, keys.key(record.url),
                     record.identity ? std::optional(record.identity->file) : std::nullopt);
    }
    return index;
}

} // namespace

std::vector<ReconcileInput> reconcileInputsOf(const std::vector<ScreenshotItem>& items,
                                              const std::optional<QSet<QUuid>>& ids)
{
    std::vector<ReconcileInput> inputs;
    inputs.reserve(ids ? std::size_t(ids->size()) : items.size());
    for (const ScreenshotItem& item : items) {
        if (!ids || ids->contains(item.id))
            inputs.push_back(ReconcileInput{item.id, item.url, item.fileBookmark, item.fileIdentity});
    }
    return inputs;
}

// ---- Requests ----------------------------------------------------------------------------------

void AppModel::reconcileAll()
{
    assertMainThread();
    if (didStart_)
        requestReconcile(ReconcileRequest{});
}

void AppModel::reconcileAllUnlessPending()
{
    assertMainThread();
    // A run under way or waiting looks at the disk after this moment anyway; a second one behind
    // it would only repeat its work.
    if (didStart_ && !reconcileTask_ && !queuedReconcile_)
        requestReconcile(ReconcileRequest{});
}

void AppModel::reconcileItem(const QUuid& id)
{
    assertMainThread();
    if (didStart_)
        requestReconcile(ReconcileRequest{QSet<QUuid>{id}, false, false, {}});
}

void AppModel::requestReconcile(ReconcileRequest request)
{
    assertMainThread();
    // A look at the whole folder asks, where the folder cannot be found and cannot be told from
    // another at its path, whether a folder beside it holds its records' files.
    if (!request.ids)
        lookForFolderRecords();
    if (!reconcileTask_) {
        reconcile(std::move(request));
        return;
    }
    if (queuedReconcile_)
        queuedReconcile_->merge(std::move(request));
    else
        queuedReconcile_ = std::move(request);
}

void AppModel::watcherStatusDidChange(WatcherStatus status)
{
    assertMainThread();
    const WatcherStatus old = watcherStatus_;
    if (status != old)
        setWatcherStatus(status);
    if (status == WatcherStatus::watching) {
        // Watched again: nothing is offered in its place.
        retookWatchFolder_ = false;
        setOfferedWatchFolder(std::nullopt);
    }
    // Decided now: the retry below may report a status of its own, synchronously, and run this
    // handler again, after which the model's state says nothing about this report.
    const bool requestsRun = status != old && (isUnreachable(old) || isUnreachable(status));
    const bool drops = isUnreachable(status);
    const QPointer<AppModel> self(this);
    if (isUnreachable(status))
        retryWatchFolder();
    if (!self)
        return;
    // A folder that cannot be found may have been renamed beside its path.
    if (status == WatcherStatus::notFound && !requestsRun)
        lookForFolderRecords();
    if (!requestsRun)
        return;
    requestReconcile(ReconcileRequest{std::nullopt, true, drops, {}});
}

void AppModel::handleRemovedFiles(const std::vector<QUrl>& urls)
{
    assertMainThread();
    if (!didStart_)
        return;
    const RecordIndex& index = recordIndex();
    QSet<QUuid> ids;
    for (const QUrl& url : urls) {
        if (const auto found = index.paths.constFind(recordPathKey(url)); found != index.paths.constEnd())
            ids.insert(*found);
    }
    if (ids.isEmpty())
        return;
    requestReconcile(ReconcileRequest{std::move(ids), true, true, {}});
}

// ---- The driver --------------------------------------------------------------------------------

ReconcileEnvironment AppModel::reconcileEnvironment() const
{
    ReconcileEnvironment environment;
    environment.watchFolder = watchFolderURL_;
    environment.watchFolderPaths = watchFolderPaths_;
    environment.hasFolderAccess = folderAccessURL_.has_value();
    // The watched folder left its path: what is there now tells nothing of the records.
    environment.watchedFolderAway = dependencies_.monitor->sawFolderLeave();
    // The tracked paths are filled in by the worker (ReconcileSnapshot).
    environment.scope = dependencies_.securityScope;
    environment.isInTrash = dependencies_.isInTrash;
    environment.fileIdentity = dependencies_.fileIdentity;
    environment.fileExists = dependencies_.fileExists;
    environment.isFolderReachable = dependencies_.isFolderReachable;
    environment.watchFolderIdentity = watchFolderIdentity_;
    environment.lookAtFolder = dependencies_.lookAtFolder;
    environment.isFileAbsent = dependencies_.isFileAbsent;
    if (const std::shared_ptr<FileOperations> files = dependencies_.fileOperations)
        environment.trashedFrom = [files](const std::vector<QUrl>& urls) { return files->trashedFrom(urls); };
    environment.isDataless = dependencies_.isDataless;
    environment.isUbiquitous = dependencies_.isUbiquitous;
    // Shared, not copied.
    environment.seenRenames = seenRenames_;
    return environment;
}

void AppModel::reconcile(ReconcileRequest request)
{
    assertMainThread();
    // The window's thread only copies what the run needs; keys, which grow with the list and may
    // ask the file system, are formed by the worker.
    ReconcileSnapshot snapshot;
    // The first run over the list as loaded takes the inputs its loader made beside it.
    if (!request.ids && loadedInputs_ && loadedInputs_->itemsRevision == itemsRevision_)
        snapshot.inputs = std::move(loadedInputs_->inputs);
    else
        snapshot.inputs = std::make_shared<const std::vector<ReconcileInput>>(reconcileInputsOf(items_, request.ids));
    loadedInputs_.reset();
    if (!recordIndexCache_ || request.settlesReplacements) {
        snapshot.everyRecord = request.ids
            ? std::make_shared<const std::vector<ReconcileInput>>(reconcileInputsOf(items_, std::nullopt))
            : snapshot.inputs;
    }
    // Shared with the index, not copied.
    if (recordIndexCache_)
        snapshot.trackedPaths = recordIndexCache_->paths;
    snapshot.itemsRevision = itemsRevision_;
    std::function<SettledReplacements(const std::vector<ReconcileInput>&)> settle =
        request.settlesReplacements ? replacementSettler() : nullptr;
    runStartedAt_ = runtime_.clock->monotonicNow();
    // Replaces, without cancelling, the handle of a run that has just finished.
    reconcileTask_ = spawn(*runtime_.loop, runReconcile(QPointer<AppModel>(this), std::move(snapshot),
                                                        reconcileEnvironment(), std::move(request), std::move(settle)));
}

void AppModel::adoptRecordIndex(RecordIndex index, std::uint64_t itemsRevision,
                                const std::optional<WatchFolderPaths>& folder)
{
    assertMainThread();
    // Only an index of the list as it stands: any write since the snapshot, or another watched
    // folder, leaves it to be built again by its next reader.
    if (recordIndexCache_ || itemsRevision != itemsRevision_ || folder != watchFolderPaths_)
        return;
    recordIndexCache_ = std::move(index);
}

std::function<AppModel::SettledReplacements(const std::vector<ReconcileInput>&)> AppModel::replacementSettler() const
{
    if (!watchFolderURL_)
        return nullptr;
    ImageReplacementCalls calls;
    calls.exchange = dependencies_.exchangeNames;
    const QString journals = moveJournalFolder();
    return [folderURL = *watchFolderURL_, calls, files = dependencies_.fileOperations, journals,
            identityOf = dependencies_.fileIdentity, scope = dependencies_.securityScope](const std::vector<ReconcileInput>& records) {
        const QString folder = standardizedPath(folderURL);
        std::vector<ReplacementOwner> owners;
        owners.reserve(records.size());
        for (const ReconcileInput& record : records)
            owners.push_back({record.id, standardizedPath(record.url), record.identity});
        SettledReplacements settled;
        QSet<QString> followed;
        followed.reserve(qsizetype(owners.size()));
        for (const ReplacementOwner& owner : owners)
            followed.insert(QDir::cleanPath(owner.path));
        const auto followMoves = [&](const QString& journalFolder) {
            for (const InterruptedMove& move : finishInterruptedMoves(journalFolder, owners)) {
                const auto record = std::find_if(records.begin(), records.end(), [&](const ReconcileInput& r) { return r.id == move.id; });
                const QUrl to = QUrl::fromLocalFile(move.destination);
                const SteppedFile copy = readSteppedFile(to, identityOf, scope.get());
                settled.moved.push_back({move.id, record->url, to, copy.identity, copy.bookmark, move.journal, move.renamed});
            }
        };
        const auto finishSteps = [&](const QString& stepsFolder) {
            settleInterruptedReservations(
                stepsFolder, [&followed](const QString& path) { return followed.contains(path); }, folder);
            finishInterruptedRenames(stepsFolder, owners, *files);
            for (const QUuid& id : finishInterruptedReplacements(stepsFolder, owners, *files, calls)) {
                const auto owner = std::find_if(owners.begin(), owners.end(), [&](const ReplacementOwner& o) { return o.id == id; });
                settled.replaced.emplace_back(id, identityOf ? identityOf(QUrl::fromLocalFile(owner->path)) : std::nullopt);
            }
            // Journals that earlier versions wrote beside the original.
            followMoves(stepsFolder);
        };
        if (!journals.isEmpty())
            followMoves(journals);
        // What kills left of our own steps goes first, so that a retried step finds its names free.
        // A Trash step cut short leaves its info file with no trace beside the file, so every
        // folder a record lives in is swept, in a subfolder or out of the watched folder alike.
        std::vector<QUrl> recordFolders{QUrl::fromLocalFile(folder)};
        QSet<QString> seen{folder};
        for (const ReplacementOwner& owner : owners) {
            const QString parent = QFileInfo(QDir::cleanPath(owner.path)).absolutePath();
            if (!seen.contains(parent)) {
                seen.insert(parent);
                recordFolders.push_back(QUrl::fromLocalFile(parent));
            }
        }
        files->sweepInterruptedTrashing(recordFolders);
        // A write of ours (a Replace's new image) cut short lies beside the record's file, in a
        // subfolder as well: only our own hidden temporaries, by their whole name, go.
        for (const QUrl& recordFolder : recordFolders)
            sweepInterruptedWrites(recordFolder.toLocalFile());
        finishSteps(folder);
        // A record in a subfolder, or in a folder of its own after Move and Rename, had its steps
        // cut short there: its own journal or hidden name beside it brings that folder in.
        for (const QString& elsewhere : foldersWithInterruptedSteps(owners, folder)) {
            if (!seen.contains(elsewhere))
                sweepInterruptedWrites(elsewhere);
            finishSteps(elsewhere);
        }
        return settled;
    };
}

Task<void> AppModel::runReconcile(QPointer<AppModel> model, ReconcileSnapshot snapshot,
                                  ReconcileEnvironment environment, ReconcileRequest request,
                                  std::function<SettledReplacements(const std::vector<ReconcileInput>&)> settle)
{
    if (!model)
        co_return;
    // The runner outlives the model; the examination works on its own copies. It looks mostly in
    // the watched folder, so it waits in that folder's line.
    BackgroundRunner& runner = *model->runtime_.runner;
    BackgroundRunner& folderLine = model->workOn(environment.watchFolder.value_or(QUrl()));
    std::optional<ReconcileVerdicts> verdicts;
    SettledReplacements settled;
    std::optional<RecordIndex> index;
    ResolvedFolders folders;
    // The index's paths go to the worker alone, which lets go of them once it has taken their
    // keys: while a reference is held, the index's next write (a removal of thousands landing
    // meanwhile) copies the whole table on the window's thread.
    const auto sharedPaths =
        std::make_shared<std::optional<QHash<QString, QUuid>>>(std::exchange(snapshot.trackedPaths, std::nullopt));
    try {
        auto examine = [snapshot, environment, settle, sharedPaths](std::stop_token) {
            SettledRun run;
            RecordKeyMaker keys(environment.watchFolderPaths);
            ReconcileEnvironment examining = environment;
            std::optional<QHash<QString, QUuid>> tracked = std::exchange(*sharedPaths, std::nullopt);
            if (!tracked) {
                run.index = recordIndexOfSnapshot(*snapshot.everyRecord, keys);
                tracked = run.index->paths;
            }
            examining.trackedPaths.reserve(tracked->size());
            for (auto path = tracked->keyBegin(); path != tracked->keyEnd(); ++path)
                examining.trackedPaths.insert(*path);
            tracked.reset();
            const std::vector<ReconcileInput>* examined = snapshot.inputs.get();
            std::vector<ReconcileInput> settledInputs;
            if (settle) {
                // A record whose replacement was finished is examined with its new file, one whose
                // move was cut short with the copy it follows.
                run.settled = settle(*snapshot.everyRecord);
                settledInputs = *snapshot.inputs;
                for (ReconcileInput& input : settledInputs) {
                    for (const auto& [id, identity] : run.settled.replaced) {
                        if (input.id == id)
                            input.identity = identity;
                    }
                    for (const SettledSteps::Moved& moved : run.settled.moved) {
                        if (input.id == moved.id) {
                            input.url = moved.to;
                            input.identity = moved.identity;
                        }
                    }
                }
                examined = &settledInputs;
            }
            run.verdicts = separateUnchanged(*examined, reconcileOutcomes(*examined, examining), examining, &keys);
            // The apply step compares the keys of where records were and where they are found.
            for (const ReconcileInput& input : *examined)
                keys.learn(input.url);
            for (const ReconcileOutcome& outcome : run.verdicts.outcomes) {
                if (const ReconcilePresent* found = outcome.present())
                    keys.learn(found->url);
            }
            run.folders = keys.takeResolved();
            return run;
        };
        SettledRun run = co_await inBackground(folderLine, examine);
        verdicts = std::move(run.verdicts);
        settled = std::move(run.settled);
        index = std::move(run.index);
        folders = std::move(run.folders);
    } catch (...) {
        // The examination failed as a whole: nothing is applied, but the run still ends, so that
        // the request queued behind it starts.
        verdicts.reset();
    }
    if (!model)
        co_return;
    // Before the index is adopted and anything below writes a record, so that the keys agree.
    model->learnResolvedFolders(folders);
    // Before anything below writes a record, so that those writes patch it.
    if (index)
        model->adoptRecordIndex(std::move(*index), snapshot.itemsRevision, environment.watchFolderPaths);
    if (!model)
        co_return;
    for (const auto& [id, identity] : settled.replaced) {
        if (!model)
            co_return;
        model->adoptReplacedImage(id, identity);
    }
    for (SettledSteps::Moved& moved : settled.moved) {
        if (!model)
            co_return;
        // The record as it was examined, still naming the original: it follows the copy, as the
        // move would have had it.
        const std::optional<std::size_t> at = model->indexOfItem(moved.id);
        if (at && moved.renamed) {
            model->adoptRenamedFile(moved.id, moved.from, moved.to, moved.identity, moved.journal);
        } else if (at && model->items_[*at].url == moved.from) {
            const ScreenshotItem record = model->items_[*at];
            model->adoptMovedFile(record, moved.to, moved.identity, std::move(moved.bookmark), moved.journal);
        }
    }
    bool longStep = false;
    if (verdicts && model) {
        // A file the run found missing may have been renamed since it was looked at, its rename
        // still queued for the main loop: the watcher's queued events are taken in before any
        // record ends for missing.
        model->dependencies_.monitor->takeInQueuedEvents();
        if (!model)
            co_return;
        // In slices, each its own turn of the loop: a start that finds thousands of records to
        // update keeps the window answering.
        ReconcileApplying applying = model->beginReconcileApply(
            std::make_shared<const ReconcileVerdicts>(std::move(*verdicts)), snapshot.inputs, request.polite,
            request.dropsUnavailableFromQueue);
        applying.renamesKnown = environment.seenRenames;
        verdicts.reset();
        for (;;) {
            const bool more = model->continueReconcileApply(applying, kAppliedPerTurn);
            if (!model)
                co_return;
            if (!more)
                break;
            co_await nextTurn();
            if (!model)
                co_return;
        }
        model->finishReconcileApply(applying);
        if (!model)
            co_return;
        longStep = applying.size() > kAppliedPerTurn;
        // The step's verdicts, places and sets, an entry for each record of a long list.
        freeOnWorker(runner, std::move(applying));
    }
    // After a long step, what waits for the run (the start's prompts and expiry) and the run queued
    // behind it each take a turn of their own, and its save another.
    if (longStep) {
        co_await nextTurn();
        if (!model)
            co_return;
    }
    for (const auto& completion : request.completions) {
        if (!model)
            co_return;
        completion();
    }
    if (longStep && !request.completions.empty()) {
        co_await nextTurn();
        if (!model)
            co_return;
    }
    if (!model)
        co_return;
    // The run's copies of the records' paths, bookmarks and identities.
    freeOnWorker(runner, std::move(snapshot));
    model->finishReconcileRun();
}

void AppModel::finishReconcileRun()
{
    reconcileTask_.reset();
    if (!queuedReconcile_)
        return;
    ReconcileRequest next = std::move(*queuedReconcile_);
    queuedReconcile_.reset();
    reconcile(std::move(next));
}

// ---- The apply step ------------------------------------------------------------------------------

void AppModel::applyReconcileOutcomes(const QHash<QUuid, ReconcileOutcome>& outcomes,
                                      const std::vector<ReconcileInput>& inputs, bool polite,
                                      bool dropsUnavailableFromQueue)
{
    ReconcileVerdicts verdicts;
    verdicts.outcomes = outcomes;
    for (std::size_t position = 0; position < inputs.size(); ++position) {
        if (outcomes.contains(inputs[position].id))
            verdicts.others.push_back(position);
    }
    applyReconcileVerdicts(verdicts, inputs, polite, dropsUnavailableFromQueue);
}

std::vector<std::size_t> AppModel::inputsToApply(const ReconcileVerdicts& verdicts) const
{
    // A record found as it was recorded changes nothing, unless the model keeps something about it
    // that finding it settles: a mark, a download, access of its own, a prompt hidden while it was
    // away, a removal held back. Those sets are small; the unchanged records are not walked.
    const bool judgedHere = verdicts.judgedIn && folderAccessURL_ && watchFolderPaths_ == verdicts.judgedIn;
    std::vector<std::size_t> positions = verdicts.others;
    const std::size_t before = positions.size();
    auto settle = [&](const QUuid& id) {
        if (const auto found = verdicts.unchanged.constFind(id); found != verdicts.unchanged.constEnd())
            positions.push_back(*found);
    };
    if (!judgedHere) {
        for (auto at = verdicts.unchanged.cbegin(); at != verdicts.unchanged.cend(); ++at)
            positions.push_back(at.value());
    } else {
        for (const QUuid& id : unavailableItemIDs_)
            settle(id);
        for (const QUuid& id : evictedItemIDs_)
            settle(id);
        for (const QUuid& id : iCloudItemIDs_)
            settle(id);
        for (const QUuid& id : promptsHiddenWhileAway_)
            settle(id);
        for (const QUuid& id : unconfirmedRemovals_)
            settle(id);
        for (auto id = downloadWatches_.keyBegin(); id != downloadWatches_.keyEnd(); ++id)
            settle(*id);
        for (auto id = downloadStates_.keyBegin(); id != downloadStates_.keyEnd(); ++id)
            settle(*id);
        for (auto id = itemAccess_.keyBegin(); id != itemAccess_.keyEnd(); ++id)
            settle(*id);
    }
    if (positions.size() != before) {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    return positions;
}

void AppModel::applyReconcileVerdicts(const ReconcileVerdicts& verdicts, const std::vector<ReconcileInput>& inputs,
                                      bool polite, bool dropsUnavailableFromQueue)
{
    const QPointer<AppModel> self(this);
    // Lent for the call, not copied.
    ReconcileApplying applying = beginReconcileApply(
        std::shared_ptr<const ReconcileVerdicts>(std::shared_ptr<void>(), &verdicts),
        std::shared_ptr<const std::vector<ReconcileInput>>(std::shared_ptr<void>(), &inputs), polite,
        dropsUnavailableFromQueue);
    while (continueReconcileApply(applying, std::numeric_limits<std::size_t>::max())) {
    }
    if (self)
        finishReconcileApply(applying);
}

AppModel::ReconcileApplying AppModel::beginReconcileApply(std::shared_ptr<const ReconcileVerdicts> verdicts,
                                                          std::shared_ptr<const std::vector<ReconcileInput>> inputs,
                                                          bool polite, bool dropsUnavailableFromQueue)
{
    assertMainThread();
    ReconcileApplying applying;
    applying.polite = polite;
    applying.dropsUnavailableFromQueue = dropsUnavailableFromQueue;
    applying.unavailableAtStart = unavailableItemIDs_;
    applying.evictedAtStart = evictedItemIDs_;
    applying.inCloudAtStart = iCloudItemIDs_;
    applying.unavailable = unavailableItemIDs_;
    applying.evicted = evictedItemIDs_;
    applying.inCloud = iCloudItemIDs_;
    applying.renamesKnown = seenRenames_;
    // The inputs this step looks at, in input order: those with an outcome, and the unchanged ones
    // whose outcome is the record as it was recorded.
    applying.order = inputsToApply(*verdicts);
    applying.verdicts = std::move(verdicts);
    applying.inputs = std::move(inputs);
    return applying;
}

ReconcileOutcome AppModel::ReconcileApplying::outcome(const ReconcileInput& input) const
{
    if (const auto found = verdicts->outcomes.constFind(input.id); found != verdicts->outcomes.constEnd())
        return *found;
    return ReconcileOutcome{ReconcilePresent{input.url, std::nullopt, std::nullopt, input.identity, false, false, false}};
}

std::optional<std::size_t> AppModel::ReconcileApplying::positionIn(const std::vector<ScreenshotItem>& items,
                                                                   const QUuid& id, std::uint64_t revision)
{
    // The inputs follow the list's order, so the next record is found a few places on from the
    // last, unless the list changed between slices; then the list is mapped, once per change.
    constexpr std::size_t kLookedAhead = 32;
    // The record of the last lookup, asked for again after each of its writes.
    if (next > 0 && next - 1 < items.size() && items[next - 1].id == id)
        return next - 1;
    for (std::size_t place = next; place < items.size() && place < next + kLookedAhead; ++place) {
        if (items[place].id == id) {
            next = place + 1;
            return place;
        }
    }
    if (mappedRevision != revision) {
        mappedRevision = revision;
        positions.clear();
        positions.reserve(qsizetype(items.size()));
        for (std::size_t place = 0; place < items.size(); ++place)
            if (!positions.contains(items[place].id))
                positions.insert(items[place].id, place);
    }
    const auto mapped = positions.constFind(id);
    if (mapped == positions.constEnd() || *mapped >= items.size() || items[*mapped].id != id)
        return std::nullopt;
    next = *mapped + 1;
    return *mapped;
}

bool AppModel::continueReconcileApply(ReconcileApplying& applying, std::size_t budget)
{
    assertMainThread();
    const QPointer<AppModel> self(this);
    // Several steps below leave the model (the popup, the security scope) and may come back with
    // `items` changed: a position is used only while it still holds the record.
    auto positionOf = [&](const QUuid& id) { return applying.positionIn(items_, id, itemsRevision_); };
    announcesPromptChangesPolitely_ = applying.polite;
    const std::size_t end = applying.at + std::min(budget, applying.size() - applying.at);
    for (; applying.at < end; ++applying.at) {
        const ReconcileInput& input = applying.input(applying.at);
        const ReconcileOutcome outcome = applying.outcome(input);
        auto position = positionOf(input.id);
        if (!position)
            continue;
        // A step of ours holds the record: what the disk showed is that step half done (the old
        // image of a replacement under its hidden name, a move between its names). Looked at again
        // once the step ends.
        if (isHeld(input.id)) {
            passedOverWhileHeld_.insert(input.id);
            continue;
        }
        // Skipped when the record changed while its file was examined: renamed, moved, or given a
        // new file in its place (a replaced image keeps its URL but not its bookmark or identity).
        {
            const ScreenshotItem& record = items_[*position];
            if (record.url != input.url || record.fileBookmark != input.bookmark || record.fileIdentity != input.identity)
                continue;
        }
        const QUuid& id = input.id;

        ownFileNowhere_.remove(id);
        if (outcome.isGone() || outcome.isUnavailable()) {
            const auto* missing = std::get_if<ReconcileOutcome::Gone>(&outcome.value);
            // Renamed after the run looked for it, as the watcher saw: the record follows its file.
            if (missing && missing->vanished) {
                const QString path = standardizedPath(input.url);
                const auto renamed = seenRenames_.constFind(path);
                if (renamed != seenRenames_.constEnd() && applying.renamesKnown.value(path) != *renamed) {
                    applying.renamedMeanwhile.insert(id);
                    continue;
                }
            }
            if (missing)
                (missing->vanished ? applying.vanished : applying.gone).insert(id);
            else
                applying.unavailable.insert(id);
            applying.evicted.remove(id);
            applying.inCloud.remove(id);
            cancelDownload(id);
            continue;
        }

        const ReconcileOutcome::Present& found = *outcome.present();
        applying.unavailable.remove(id);
        if (promptsHiddenWhileAway_.remove(id))
            applying.cameBack.push_back(id);
        if (found.isEvicted) {
            applying.evicted.insert(id);
            if (found.isICloud)
                applying.inCloud.insert(id);
            else
                applying.inCloud.remove(id);
        } else {
            applying.evicted.remove(id);
            applying.inCloud.remove(id);
            cancelDownload(id);
        }

        if (found.refreshedBookmark && (position = positionOf(id))) {
            ScreenshotItem item = items_[*position];
            item.fileBookmark = found.refreshedBookmark;
            setItem(*position, std::move(item));
            applying.changed = true;
        }

        const bool moved = found.url != input.url && recordPathKey(found.url) != recordPathKey(input.url);
        if (moved && (position = positionOf(id))) {
            const std::optional<QByteArray> keptBookmark = items_[*position].fileBookmark;
            relocateItem(*position, found.url, found.scopedURL);
            if (!self)
                return false;
            if (found.foundByIdentity && (position = positionOf(id)))
                refreshItemBookmark(*position, keptBookmark);
            applying.changed = true;
        }

        if (found.identity && (position = positionOf(id))) {
            const ScreenshotItem& record = items_[*position];
            // A record takes the identity of the file it found only when that file agrees with
            // all it recorded (size and modification time too, without birth times); one that
            // recorded nothing takes it unless another record holds that file. Anything else
            // under its name is not its file, however alike: a later Trash of the record must
            // not throw it away.
            const bool adopts = record.fileIdentity != found.identity
                && isRecordedFile(record.fileIdentity, *found.identity)
                && (record.fileIdentity || !heldByAnotherRecord(id, *found.identity, applying.holders));
            if (adopts) {
                if (applying.holders)
                    (*applying.holders)[found.identity->file].push_back(id);
                ScreenshotItem item = record;
                item.fileIdentity = found.identity;
                setItem(*position, std::move(item));
                applying.changed = true;
            } else if (!moved && !isRecordedFile(record.fileIdentity, *found.identity)) {
                // Looked for by its bookmark and in the folder, and not found: another item holds
                // its name, and the record's own file is nowhere to be seen.
                ownFileNowhere_.insert(id);
                if (record.state == ScreenshotItem::State::temporary) {
                    // Kept, so that the expiry never trashes what the person put under its name.
                    makePermanent(*position);
                    applying.changed = true;
                }
            }
        }

        if (folderAccessURL_ && (position = positionOf(id)) && !items_[*position].fileBookmark) {
            refreshItemBookmark(*position, std::nullopt);
            if ((position = positionOf(id)) && items_[*position].fileBookmark)
                applying.changed = true;
        }

        if ((position = positionOf(id)))
            openItemAccess(*position, found.scopedURL);
    }
    announcesPromptChangesPolitely_ = false;
    if (!self)
        return false;
    // A step in slices copies what it changed for the save as it goes.
    if (budget < applying.size())
        recordRuns_.remakeChanged(items_, 2 * budget);
    return applying.at < applying.size();
}

namespace {

// What a step decided of a set, applied to the set as it stands now: the step's slices leave the
// loop between them, and what others decided meanwhile stays.
QSet<QUuid> withChanges(QSet<QUuid> current, const QSet<QUuid>& atStart, const QSet<QUuid>& decided)
{
    for (const QUuid& id : atStart)
        if (!decided.contains(id))
            current.remove(id);
    for (const QUuid& id : decided)
        if (!atStart.contains(id))
            current.insert(id);
    return current;
}

} // namespace

void AppModel::finishReconcileApply(ReconcileApplying& applying)
{
    assertMainThread();
    const QPointer<AppModel> self(this);
    holdBackWholesaleRemoval(applying);

    if (QSet<QUuid> unavailable = withChanges(unavailableItemIDs_, applying.unavailableAtStart, applying.unavailable);
        unavailable != unavailableItemIDs_)
        setUnavailableItemIDs(std::move(unavailable));
    if (QSet<QUuid> evicted = withChanges(evictedItemIDs_, applying.evictedAtStart, applying.evicted);
        evicted != evictedItemIDs_)
        setEvictedItemIDs(std::move(evicted));
    if (QSet<QUuid> inCloud = withChanges(iCloudItemIDs_, applying.inCloudAtStart, applying.inCloud);
        inCloud != iCloudItemIDs_)
        setICloudItemIDs(std::move(inCloud));

    announcesPromptChangesPolitely_ = applying.polite;
    removeRecords(applying.gone);
    if (!self)
        return;

    if (applying.dropsUnavailableFromQueue) {
        QSet<QUuid> dropped;
        // A record found as it was recorded is not unavailable after this step.
        for (std::size_t at = 0; at < applying.size(); ++at) {
            if (unavailableItemIDs_.contains(applying.input(at).id))
                dropped.insert(applying.input(at).id);
        }
        // One lookup each: a disk that went away can take thousands of queued screenshots with it.
        const QSet<QUuid> queued(promptQueue_.begin(), promptQueue_.end());
        for (const QUuid& id : dropped)
            if (queued.contains(id))
                promptsHiddenWhileAway_.insert(id);
        resolvePrompts(dropped);
        if (!self)
            return;
    }
    offerPromptsAgain(applying.cameBack);
    if (!self)
        return;

    if (applying.changed || !applying.gone.isEmpty()) {
        // A long step's save (a copy of every record it changed) waits for a turn of its own.
        if (applying.size() > kAppliedPerTurn)
            saveInALaterTurn();
        else
            saveNow();
    }
    announcesPromptChangesPolitely_ = false;

    if (!applying.renamedMeanwhile.isEmpty())
        requestReconcile(ReconcileRequest{applying.renamedMeanwhile, applying.polite, applying.dropsUnavailableFromQueue, {}});

    // The second look that may confirm what was held back, once the delay has passed.
    bool confirms = false;
    for (std::size_t at = 0; at < applying.size() && !unconfirmedRemovals_.isEmpty() && !confirms; ++at)
        confirms = unconfirmedRemovals_.contains(applying.input(at).id);
    if (confirms)
        scheduleRemovalConfirmation(applying.polite, applying.dropsUnavailableFromQueue);
}

void AppModel::scheduleRemovalConfirmation(bool polite, bool dropsUnavailableFromQueue)
{
    removalConfirmation_.cancel();
    const MonotonicTime now = runtime_.clock->monotonicNow();
    const MonotonicTime due = unconfirmedSince_.value_or(now) + kRemovalConfirmationDelay;
    const QPointer<AppModel> self(this);
    removalConfirmation_ = runtime_.loop->after(std::max(due - now, Duration::zero()), [self, polite, dropsUnavailableFromQueue] {
        if (self && !self->unconfirmedRemovals_.isEmpty())
            self->requestReconcile(ReconcileRequest{self->unconfirmedRemovals_, polite, dropsUnavailableFromQueue, {}});
    });
}

bool AppModel::heldByAnotherRecord(const QUuid& id, const FileIdentity& file,
                                   std::optional<QHash<std::uint64_t, std::vector<QUuid>>>& holders) const
{
    if (!holders) {
        holders.emplace();
        for (const ScreenshotItem& item : items_)
            if (item.fileIdentity)
                (*holders)[item.fileIdentity->file].push_back(item.id);
    }
    for (const QUuid& other : holders->value(file.file)) {
        if (other == id)
            continue;
        const auto at = indexOfItem(other);
        if (at && items_[*at].fileIdentity && isRecordedFile(items_[*at].fileIdentity, file))
            return true;
    }
    return false;
}

void AppModel::offerPromptsAgain(const std::vector<QUuid>& ids)
{
    if (ids.empty())
        return;
    // Oldest first, as at start-up; a screenshot decided meanwhile is not asked about again.
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    std::vector<std::pair<Date, QUuid>> waiting;
    for (const ScreenshotItem& item : items_)
        if (wanted.contains(item.id) && item.state == ScreenshotItem::State::pending && !unavailableItemIDs_.contains(item.id))
            waiting.emplace_back(item.createdAt, item.id);
    std::stable_sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const QPointer<AppModel> self(this);
    for (const auto& entry : waiting) {
        enqueuePrompt(entry.second);
        // Presenting reaches the popup, which could let the model go.
        if (!self)
            return;
    }
}

void AppModel::holdBackWholesaleRemoval(ReconcileApplying& applying)
{
    const QSet<QUuid>& vanished = applying.vanished;
    QSet<QUuid>& gone = applying.gone;
    QSet<QUuid>& unavailable = applying.unavailable;
    // What an earlier run held back and this one examined again is settled by this run, when it
    // looked at the disk long enough after: found again, it is kept; missing again, it is gone.
    // A run that came sooner leaves it held back.
    const MonotonicTime examinedAt = runStartedAt_.value_or(runtime_.clock->monotonicNow());
    const bool confirms = unconfirmedSince_ && examinedAt >= *unconfirmedSince_ + kRemovalConfirmationDelay;
    QSet<QUuid> confirmed;
    QSet<QUuid> waiting;
    for (std::size_t at = 0; at < applying.size() && !unconfirmedRemovals_.isEmpty(); ++at) {
        const QUuid& id = applying.input(at).id;
        if (!unconfirmedRemovals_.contains(id))
            continue;
        if (!vanished.contains(id)) {
            unconfirmedRemovals_.remove(id);
        } else if (confirms) {
            unconfirmedRemovals_.remove(id);
            confirmed.insert(id);
        } else {
            waiting.insert(id);
        }
    }
    if (unconfirmedRemovals_.isEmpty())
        unconfirmedSince_.reset();
    if (vanished.isEmpty())
        return;
    qsizetype inFolder = 0;
    for (const ScreenshotItem& item : items_)
        if (isInsideFolder(recordPathKey(item.url), watchFolderPaths_))
            ++inFolder;
    const qsizetype count = vanished.size();
    const bool wholesale = count >= inFolder || (count * 2 > inFolder && count > kFewRecords);
    bool heldBack = false;
    for (const QUuid& id : vanished) {
        if (confirmed.contains(id) || (!wholesale && !waiting.contains(id))) {
            gone.insert(id);
        } else {
            // One look that finds (nearly) the whole folder empty is more likely a folder that is
            // away in a way no probe saw than a person who deleted every screenshot.
            unavailable.insert(id);
            heldBack = heldBack || !waiting.contains(id);
            unconfirmedRemovals_.insert(id);
        }
    }
    if (heldBack)
        unconfirmedSince_ = examinedAt;
}

// ---- Finding and moving a record -----------------------------------------------------------------

std::optional<std::size_t> AppModel::indexOfItem(const QUuid& id) const
{
    assertMainThread();
    const auto found = std::find(itemIDs_.begin(), itemIDs_.end(), id);
    if (found == itemIDs_.end())
        return std::nullopt;
    return std::size_t(found - itemIDs_.begin());
}

std::optional<std::size_t> AppModel::indexOfItem(const QUuid& id, std::optional<ItemPlace> known) const
{
    assertMainThread();
    // No record came or went before it since, so no other record with its id stands first.
    if (known && known->placesRevision == itemPlacesRevision_ && known->position < itemIDs_.size()
        && itemIDs_[known->position] == id)
        return known->position;
    return indexOfItem(id);
}

std::optional<QUrl> AppModel::relocatedURL(std::size_t position)
{
    assertMainThread();
    if (position >= items_.size() || !items_[position].fileBookmark)
        return std::nullopt;
    const QUuid id = items_[position].id;
    const auto resolution = dependencies_.securityScope->resolveBookmark(*items_[position].fileBookmark);
    if (!resolution || dependencies_.isInTrash(resolution->url))
        return std::nullopt;
    if (position >= items_.size() || items_[position].id != id)
        return std::nullopt;
    const QUrl& current = items_[position].url;
    if (resolution->url == current || recordPathKey(resolution->url) == recordPathKey(current))
        return std::nullopt;
    if (!dependencies_.fileExists(resolution->url))
        return std::nullopt;
    if (resolution->isStale && resolution->refreshedBookmark) {
        ScreenshotItem item = items_[position];
        item.fileBookmark = resolution->refreshedBookmark;
        setItem(position, std::move(item));
    }
    return resolution->url;
}

void AppModel::relocateItem(std::size_t position, const QUrl& url, const std::optional<QUrl>& scopedURL)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    const QUuid id = items_[position].id;
    cancelDownload(id);
    auto at = indexOfItem(id);
    if (!at)
        return;
    ScreenshotItem item = items_[*at];
    item.url = url;
    const ScreenshotItem::State state = item.state;
    setItem(*at, std::move(item));

    const bool leavesFolder = !watchFolderPaths_ || !isInsideFolder(recordPathKey(url), watchFolderPaths_);
    if (state == ScreenshotItem::State::temporary || (state == ScreenshotItem::State::pending && leavesFolder)) {
        makePermanent(*at);
        const QPointer<AppModel> self(this);
        resolvePrompts({id});
        if (!self)
            return;
        at = indexOfItem(id);
        if (!at)
            return;
    }
    openItemAccess(*at, scopedURL);
}

} // namespace quillfern
