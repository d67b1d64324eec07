// Renames on workers: the look at the record's file, the move and the new identity run where a
// server that stopped answering blocks nobody; the window's thread takes the answer.

#include "model/AppModel.h"

#include "imaging/MoveJournal.h"
#include "platform/MainThread.h"
#include "platform/VolumeKey.h"
#include "records/FilenameRules.h"

namespace quillfern {

void AppModel::renameInTurn(std::vector<RenameAsk> asks, bool ownInitiative,
                            std::function<void(std::vector<RenameAnswer>)> done)
{
    assertMainThread();
    const QSet<QUuid> ids = askedIDs(asks);
    const QPointer<AppModel> self(this);
    // A name the person gave is written down at once: the file's turn may wait on a server that
    // stopped answering, and a quit meanwhile leaves the rename to the next start. One the
    // program chose itself is chosen again.
    if (!ownInitiative) {
        noteTypedNames(asks);
        if (!self)
            return;
    }
    // The name and the file are judged when the turn comes: a rename asked for before may have
    // given the file the very name asked for now, or another one.
    renameTurns_.ask(ids, [self, asks = std::move(asks), ownInitiative, done = std::move(done)]() mutable {
        if (self)
            self->startRenames(asks, ownInitiative, std::move(done));
    });
}

Task<bool> AppModel::recordTurn(QPointer<AppModel> model, QUuid id)
{
    // Told once: true when the turn starts, false when the turns go with the model before it does.
    struct Answer {
        std::function<void(bool)> deliver;
        bool told = false;
        ~Answer()
        {
            if (!told && deliver)
                deliver(false);
        }
    };
    // Whether the task took the turn it was given: one cancelled while it waited never resumes, and
    // the turn is handed on rather than held for good.
    auto taken = std::make_shared<bool>(false);
    auto waiting = whenCalledBack<bool>([model, id, taken](std::function<void(bool)> deliver) {
        if (!model) {
            deliver(false);
            return;
        }
        auto answer = std::make_shared<Answer>();
        answer->deliver = std::move(deliver);
        model->renameTurns_.ask({id}, [model, id, taken, answer] {
            answer->told = true;
            answer->deliver(true);
            // Posted after the task's resumption, which takes the turn if the task still runs.
            if (model) {
                model->runtime_.loop->post([model, id, taken] {
                    if (model && !*taken)
                        model->renameTurns_.done({id});
                });
            }
        });
    });
    const bool started = co_await waiting;
    *taken = started;
    co_return started && model;
}

void AppModel::startRenames(const std::vector<RenameAsk>& asks, bool ownInitiative,
                            std::function<void(std::vector<RenameAnswer>)> done)
{
    const QSet<QUuid> ids = askedIDs(asks);
    // Found in one walk of the list, not one walk per record: Use Suggested Name can ask for
    // thousands.
    const QHash<QUuid, std::size_t> positions = recordPositions(ids);
    std::vector<RenameAnswer> answers;
    std::vector<RenameStep::Request> requests;
    // Which answer each request fills, and where its record stood when it was asked.
    std::vector<std::size_t> asked;
    std::vector<ItemPlace> places;
    for (const RenameAsk& ask : asks) {
        RenameAnswer& answer = answers.emplace_back(RenameAnswer{ask.id, RenameOutcome::unchanged, {}});
        const auto position = positions.constFind(ask.id);
        if (position == positions.constEnd())
            continue;
        const ScreenshotItem& item = items_[*position];
        answer.fileName = item.url.fileName();
        const std::optional<QString> name = sanitizedFilename(ask.name);
        if (!name || *name == item.displayName(ScreenshotNaming::original))
            continue;
        // On its way to the Trash: the two would race on one file, and the Trash was asked first.
        if (isBeingDisposed(item))
            continue;
        if (unavailableItemIDs_.contains(item.id)) {
            answer.outcome = RenameOutcome::unavailable;
            continue;
        }
        // Where file numbers do not last, only the journal tells the renamed file from a copy of it
        // after a kill; elsewhere the file's number finds it.
        const bool journals = item.url.isLocalFile() && item.fileIdentity && item.fileIdentity->volume
                              && !keepsFileNumbers(*item.fileIdentity->volume) && !moveJournalFolder().isEmpty();
        requests.push_back({item.id, item.url, item.fileIdentity, *name, ownInitiative ? watchFolderPaths_ : std::nullopt,
                            journals ? renameJournalPath(moveJournalFolder(), item.id) : QString()});
        asked.push_back(answers.size() - 1);
        places.push_back(itemPlace(*position));
    }
    const auto finish = [this, ids, asks](std::function<void(std::vector<RenameAnswer>)> then, std::vector<RenameAnswer> given) {
        const QPointer<AppModel> self(this);
        // Answered, whatever it gave: a failure is said now, and not carried over to the next start.
        // A name the last run left waits on while its file is out of reach.
        std::vector<RenameAsk> answered;
        for (std::size_t i = 0; i < asks.size(); ++i) {
            if (!asks[i].waitsWhileAway || i >= given.size() || given[i].outcome != RenameOutcome::unavailable)
                answered.push_back(asks[i]);
        }
        dropTypedNames(answered);
        if (then)
            then(std::move(given));
        // The next rename of these records starts once this one's answer is in, whatever it did.
        if (self)
            renameTurns_.done(ids);
    };
    if (requests.empty()) {
        finish(std::move(done), std::move(answers));
        return;
    }
    for (const RenameStep::Request& request : requests)
        renamingIDs_.insert(request.id);
    auto job = [requests, services = disposalServices()](std::stop_token) { return RenameStep::run(requests, services); };
    workOn(requests.front().url).run(std::move(job), this,
                         [this, requests, asked, places, answers = std::move(answers), finish,
                          done = std::move(done)](std::vector<RenameStep::Outcome> outcomes) mutable {
                             for (std::size_t i = 0; i < requests.size(); ++i) {
                                 renamingIDs_.remove(requests[i].id);
                                 landRename(requests[i], places[i], outcomes[i]);
                                 answers[asked[i]].outcome = outcomes[i].result;
                             }
                             for (const RenameStep::Request& request : requests)
                                 lookAgainOnceFree(request.id);
                             finish(std::move(done), std::move(answers));
                         });
}

void AppModel::landRename(const RenameStep::Request& request, ItemPlace place, const RenameStep::Outcome& outcome)
{
    if (outcome.looksAgain) {
        reconcileItem(request.id);
        return;
    }
    if (outcome.result != RenameOutcome::renamed || !outcome.url)
        return;
    const auto dropJournal = [this, journal = request.journal] {
        dropJournalNow(journal, &removeMoveJournal);
    };
    const std::optional<std::size_t> index = indexOfItem(request.id, place);
    if (!index) {
        dropJournal();
        return;
    }
    // Moved or replaced by another step while the worker renamed it: the record no longer names
    // the file the worker renamed. The file keeps its new name, and the record is looked for
    // again as any look at the disk would.
    if (items_[*index].url != request.url || items_[*index].fileIdentity != request.identity) {
        dropJournal();
        reconcileItem(request.id);
        return;
    }
    if (!request.journal.isEmpty()) {
        dropJournalOnceSaved(request.journal, &removeMoveJournal);
        scheduleSave();
    }
    ScreenshotItem moved = items_[*index];
    const std::optional<QByteArray> previousBookmark = moved.fileBookmark;
    moved.url = *outcome.url;
    if (outcome.identity)
        moved.fileIdentity = outcome.identity;
    setItem(*index, std::move(moved));
    refreshItemBookmark(*index, previousBookmark);
    openItemAccess(*index, std::nullopt);
}

void AppModel::adoptRenamedFile(const QUuid& id, const QUrl& from, const QUrl& to, const std::optional<FileIdentity>& identity,
                                const QString& journal)
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(id);
    // Renamed or forgotten meanwhile: the journal has nothing to tell.
    if (!index || items_[*index].url != from) {
        dropJournalNow(journal, &removeMoveJournal);
        return;
    }
    ScreenshotItem renamed = items_[*index];
    const std::optional<QByteArray> previousBookmark = renamed.fileBookmark;
    renamed.url = to;
    if (identity)
        renamed.fileIdentity = identity;
    setItem(*index, std::move(renamed));
    refreshItemBookmark(*index, previousBookmark);
    openItemAccess(*index, std::nullopt);
    dropJournalOnceSaved(journal, &removeMoveJournal);
    saveNow();
}

} // namespace quillfern
