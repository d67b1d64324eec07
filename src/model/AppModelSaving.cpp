// Saving the records: the immediate save, the coalesced save, read-only mode and the Inbox banner
// that reports what could not be done.

#include "model/AppModel.h"

#include "imaging/ImageReplacement.h"
#include "platform/FileSystemError.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/PrivateFiles.h"
#include "platform/WholeFileWrite.h"
#include "records/RecordFileText.h"
#include "records/RecordJournal.h"
#include "records/RecordListConsistency.h"
#include "records/ScreenshotRecordStore.h"
#include "watcher/ScreenshotMonitoring.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace quillfern {

namespace {

// A failed write is tried again on its own after these waits, doubling from the first to the
// longest: a disk that gets room again is written soon, a disk that stays full costs a write
// every half minute.
constexpr Duration kFirstSaveRetry = std::chrono::seconds(2);
constexpr Duration kLongestSaveRetry = std::chrono::seconds(30);

// How many records the writer's runs are made of again in one turn before a save: a few
// milliseconds' copying (4,096 held the window for 20-30 ms after a Keep of thousands scattered
// over 50,000 records, when every run is made again).
constexpr std::size_t kRecordsCopiedPerTurn = 1024;

// How long a quit waits for its one listing of the watched folder. Listing a folder of 100,000
// screenshots (a name and a status each) takes 0.2-0.5 s on a busy machine; a shorter wait gave up on
// every such listing, and the screenshot that landed just before the logout was counted at the next
// start as one that was already there. The rest of the quit fits beside it in a logout's 2 s.
constexpr std::chrono::milliseconds kQuitFolderLookLimit{700};

// How long a quit waits for a whole write it told to stop: one step of a few megabytes, or its
// last sync. One that takes longer (a disk that hangs) is left to run; the journal goes on beside it.
constexpr std::chrono::milliseconds kQuitStopsWholeWriteLimit{500};

// Writes the whole list in place of the record file, off the main thread; none when written, else
// why not, with the previous file left whole. The text of runs unchanged since the last write is
// kept in `text` and written again as it stands: only what changed is encoded. A newer list to be
// written in its place stops it early.
std::optional<QString> writeRecords(const ScreenshotRecordStore& store, const RecordRuns::Snapshot& runs,
                                    const std::vector<SeenArrival>& arrivals, RecordFileText& text,
                                    const std::stop_token& stop)
{
    try {
        const RecordFileText::Pieces pieces = text.text(1, runs, arrivals);
        const QString path = store.filePath();
        if (!makePrivateFolder(QFileInfo(path).absolutePath()))
            return FileSystemError{errno, QFileInfo(path).absolutePath()}.description();
        writeWholeFile(path, pieces.pieces, NewFileAccess::ownerOnly, stop);
        return std::nullopt;
    } catch (const FileSystemError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

} // namespace

std::unique_ptr<SerialWriter> AppModel::makeRecordsWriter()
{
    // The list is taken when its write starts, sharing every run of records unchanged since the
    // last write: a change to one record costs the window's thread one run, whatever the list's length.
    // The writer keeps the text of each run it wrote, as long as the run lives, so a write encodes
    // only the runs that changed and a save at quit costs the disk's time, not the encoding of
    // the whole list. The pieces are written as they are, never joined: a buffer as long as the
    // record file, made and freed at each save, would map and unmap its size in memory, which
    // makes the system drop the address translations of every thread, the window's among them.
    auto snapshot = [this, text = recordFileText_, journal = recordJournal_]() -> SerialWriter::Write {
        RecordRuns::Snapshot runs = recordRuns_.snapshot(items_);
        // With the screenshots seen arriving that have no record yet: a quit before their turn
        // leaves them to the next start, not to its baseline.
        std::vector<SeenArrival> arrivals = unrecordedArrivals();
        // Until the write ends, the disk may hold this list: the journal's batches take it to the
        // latest too. A write dropped before it ran ends with its closure.
        auto ending = std::shared_ptr<RecordJournal::WriteTicket>(
            new RecordJournal::WriteTicket(journal->writeStarting(runs, arrivals)),
            [journal](RecordJournal::WriteTicket* ticket) {
                journal->writeEnded(*ticket, false);
                delete ticket;
            });
        return [store = dependencies_.recordStore, runs = std::move(runs), arrivals = std::move(arrivals), text,
                journal, ending](std::stop_token stop) {
            // The file takes a list only once the journal holds it too: whichever of the journal's
            // lists the file holds when the program ends, the batches after it lead to the latest,
            // and those before it change nothing.
            std::optional<QString> failure = journal->writeChanges(ending->moment, runs, arrivals);
            if (!failure)
                failure = writeRecords(*store, runs, arrivals, *text, stop);
            journal->writeEnded(*ending, !failure);
            return failure;
        };
    };
    BackgroundRunner& writer = runtime_.writer ? *runtime_.writer : *runtime_.runner;
    return std::make_unique<SerialWriter>(writer, std::move(snapshot),
                                          [this](const SerialWriter::Outcome& outcome) { recordsWritten(outcome); });
}

std::unique_ptr<SerialWriter> AppModel::makeJournalWriter()
{
    // A batch holds what changed since the last: a Keep is a few hundred bytes synced, whatever
    // the list's length, on a runner that never waits behind a whole write (which at a hundred
    // thousand records takes seconds, and at a start waits behind the encoding of the whole list).
    // Batches asked for while one is appended join the next, taken when its turn comes.
    auto snapshot = [this, journal = recordJournal_]() -> SerialWriter::Write {
        const std::uint64_t moment = journal->nextMoment();
        return [journal, moment, runs = recordRuns_.snapshot(items_), arrivals = unrecordedArrivals()](std::stop_token) {
            return journal->writeChanges(moment, runs, arrivals);
        };
    };
    BackgroundRunner& runner = runtime_.journal ? *runtime_.journal : runtime_.writer ? *runtime_.writer : *runtime_.runner;
    // A batch that could not be appended is held by the next, which takes the list from the same
    // place; a whole write that lands holds it too. Nothing is said while the program runs: the
    // whole write says its own failures, and a quit says what it could not keep.
    return std::make_unique<SerialWriter>(runner, std::move(snapshot), [this](const SerialWriter::Outcome& outcome) {
        journalFailure_ = outcome.failure;
    });
}

void AppModel::saveNow()
{
    assertMainThread();
    // The writer takes the list when its write starts, on this thread: a run of records made again
    // for each run with a change. Thousands of them (every tenth of 50,000 records trashed)
    // outlast a frame, so they are made a slice per turn before the write is asked for.
    if (recordsLoaded_ && !recordsReadOnly_ && recordRuns_.changedRecords(items_) > kRecordsCopiedPerTurn) {
        if (saveTask_)
            saveTask_->cancel();
        saveTask_ = spawn(*runtime_.loop, runPreparedSave(QPointer<AppModel>(this)));
        return;
    }
    writeRecordsNow();
}

Task<void> AppModel::runPreparedSave(QPointer<AppModel> model)
{
    while (model && model->recordRuns_.remakeChanged(model->items_, kRecordsCopiedPerTurn)) {
        const bool turned = co_await nextTurn();
        if (!turned)
            co_return;
    }
    if (model)
        model->writeRecordsNow();
}

void AppModel::writeRecordsNow()
{
    assertMainThread();
    // An immediate save absorbs a waiting coalesced one.
    if (saveTask_) {
        saveTask_->cancel();
        saveTask_.reset();
    }
    // The list is not read yet: writing it now would put an empty list in place of the file.
    if (!recordsLoaded_)
        return;
    // A file that could not be backed up is never overwritten; the changes live in memory only.
    if (recordsReadOnly_) {
        setBackgroundIssue(BackgroundIssue::recordsReadOnly());
        return;
    }
    recordsWriter_->request();
    // On the disk within moments, however long the whole write takes.
    journalWriter_->request();
}

void AppModel::recordsWritten(const SerialWriter::Outcome& outcome)
{
    assertMainThread();
    // A list that gave its place to a newer one changed nothing on the disk; the newer one reports.
    if (outcome.abandoned)
        return;
    if (outcome.failure) {
        recordsUnsaved_ = true;
        setBackgroundIssue(BackgroundIssue::recordsNotSaved());
        // A write still waiting will report for itself; otherwise nothing else may come to write
        // the list until the person acts, so it is tried again once the disk may have room.
        if (!saveRetryTask_ && !recordsWriter_->isBusy()) {
            saveRetryTask_ = spawn(*runtime_.loop, runSaveRetry(QPointer<AppModel>(this), saveRetryDelay_));
            saveRetryDelay_ = std::min(saveRetryDelay_ * 2, kLongestSaveRetry);
        }
        return;
    }
    // The records on the disk now know the new images and places: the steps' journals have served.
    std::vector<LandingJournal> landed;
    std::erase_if(stepJournals_, [&](const LandingJournal& journal) {
        if (journal.request > outcome.request)
            return false;
        landed.push_back(journal);
        return true;
    });
    for (const LandingJournal& journal : landed)
        dropJournalNow(journal.path, journal.remove);
    // An older list written while a newer one waits still leaves changes to write.
    if (outcome.request == recordsWriter_->lastRequest()) {
        recordsUnsaved_ = false;
        if (saveRetryTask_) {
            saveRetryTask_->cancel();
            saveRetryTask_.reset();
        }
        saveRetryDelay_ = kFirstSaveRetry;
    }
    // Only the banner a save could have raised goes away; another one stays.
    if (backgroundIssue_ == BackgroundIssue::recordsNotSaved())
        setBackgroundIssue(std::nullopt);
}

void AppModel::dropReplacementJournalOnceSaved(const QUuid& id, const QUrl& url)
{
    assertMainThread();
    if (url.isLocalFile())
        dropJournalOnceSaved(replacementJournalPath(url.toLocalFile(), id), &removeReplacementJournal);
}

void AppModel::dropJournalOnceSaved(const QString& journal, void (*remove)(const QString&))
{
    assertMainThread();
    // A list that is not written leaves the journal to the next start, which settles it again.
    if (!recordsLoaded_ || recordsReadOnly_ || journal.isEmpty())
        return;
    // Called just before the save that writes the step's outcome: it answers the next request.
    stepJournals_.push_back({recordsWriter_->lastRequest() + 1, journal, remove});
}

void AppModel::dropJournalNow(const QString& journal, void (*remove)(const QString&))
{
    if (journal.isEmpty())
        return;
    workOn(QUrl::fromLocalFile(journal)).run([journal, remove](std::stop_token) { remove(journal); }, nullptr, [] {});
}

void AppModel::saveInALaterTurn()
{
    assertMainThread();
    if (saveTask_)
        saveTask_->cancel();
    saveTask_ = spawn(*runtime_.loop, runDelayedSave(QPointer<AppModel>(this), std::nullopt));
}

void AppModel::scheduleSave()
{
    assertMainThread();
    // The waiting save will write this change too.
    if (saveTask_)
        return;
    saveTask_ = spawn(*runtime_.loop, runDelayedSave(QPointer<AppModel>(this), dependencies_.saveCoalescingDelay));
}

Task<void> AppModel::runDelayedSave(QPointer<AppModel> model, std::optional<Duration> delay)
{
    // A cancelled wait means an immediate save wrote everything already, or the model went away.
    // Awaited on its own: g++ 12 mishandles a co_await inside a || condition (the task ends at once).
    bool waited = false;
    if (delay)
        waited = co_await sleepFor(*delay);
    else
        waited = co_await nextTurn();
    if (!waited || !model)
        co_return;
    model->saveNow();
}

Task<void> AppModel::preparingRecordsText(QPointer<AppModel> model)
{
    // Copying tens of thousands of records into runs outlasts a frame: a slice per turn.
    constexpr std::size_t kRecordsPerTurn = 1024;
    while (model && model->recordRuns_.remakeChanged(model->items_, kRecordsPerTurn)) {
        const bool turned = co_await nextTurn();
        if (!turned)
            co_return;
    }
    // A list that is never written needs no text.
    if (!model || model->recordsReadOnly_)
        co_return;
    BackgroundRunner& writer = model->runtime_.writer ? *model->runtime_.writer : *model->runtime_.runner;
    writer.run([text = model->recordFileText_, runs = model->recordRuns_.snapshot(model->items_)](
                   std::stop_token) { text->text(1, runs); },
               nullptr, [] {});
}

Task<void> AppModel::runSaveRetry(QPointer<AppModel> model, Duration delay)
{
    const bool slept = co_await sleepFor(delay);
    if (!slept || !model)
        co_return;
    model->saveRetryTask_.reset();
    // A write asked for meanwhile is under way or has succeeded; read-only mode writes nothing.
    if (model->recordsUnsaved_ && !model->recordsReadOnly_ && !model->recordsWriter_->isBusy())
        model->saveNow();
}

AppModel::LoadedRecords AppModel::loadRecords(const ScreenshotRecordStore& store, RecordJournal& journal)
{
    LoadedRecords loaded;
    loaded.result = store.load();
    // The changes the last quit could not put in the file come before anything else looks at the list.
    const RecordJournal::Contents written = journal.read();
    if (!written.batches.empty()) {
        RecordJournal::apply(written, loaded.result.items, loaded.result.arrivals);
        // A journal's record that names another record's path is settled as in the file.
        RecordListConsistency::apply(loaded.result.items);
        loaded.journalApplied = true;
    }
    if (written.lostSomething()) {
        //: Why the screenshot list may not be saved as Quillfern quits: its last write did not finish in time. Quillfern is the app name: don’t translate it.
        loaded.lostAtQuit = written.lostReason().value_or(localized(QT_TRANSLATE_NOOP("Quillfern", "The disk didn’t finish writing in time.")));
    }
    loaded.asRead = loaded.runs.snapshot(loaded.result.items);
    journal.loaded(loaded.asRead, loaded.result.arrivals, loaded.journalApplied);
    return loaded;
}

std::optional<QString> AppModel::journalWithin(std::chrono::milliseconds bound)
{
    journalWriter_->request();
    // Every outcome reaches the handler before the wait returns; the last is this request's.
    if (journalWriter_->finishWithin(bound) == SerialWriter::Finish::timedOut) {
        //: Why the screenshot list may not be saved as Quillfern quits: its last write did not finish in time. Quillfern is the app name: don’t translate it.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The disk didn’t finish writing in time."));
    }
    return journalFailure_;
}

std::optional<QString> AppModel::flushPendingSave()
{
    assertMainThread();
    // Files a disposal under way has already thrown away: their records go with this write.
    recordDisposalsDone();
    const auto started = std::chrono::steady_clock::now();
    const auto left = [&] {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        return std::max(std::chrono::milliseconds(0), dependencies_.saveFinishLimit - spent);
    };
    // A list that may not be written has no journal either: the file stays as it was found.
    const bool writable = recordsLoaded_ && !recordsReadOnly_;
    std::optional<QString> failure;
    if (writable) {
        // A save waiting for its turn, or for its records to be copied a slice per turn, is
        // written now: the journal takes it at once, the whole file after.
        const bool waits = saveTask_.has_value() || recordsUnsaved_ || recordsWriter_->isBusy();
        if (saveTask_) {
            saveTask_->cancel();
            saveTask_.reset();
        }
        if (dependencies_.saveJournalAfter > std::chrono::milliseconds(0)
            && (waits || !unrecordedArrivals().empty())) {
            recordsWriter_->request();
            (void)recordsWriter_->finishWithin(std::min(dependencies_.saveJournalAfter, left()));
        }
        // The journal first, with what the program knows now: the changes and the screenshots
        // taken in. A whole write under way holds a file as long as the list, which on a nearly
        // full disk is the room the journal needs: it stops first, and the journal makes it
        // needless. A kill right after this costs nothing already decided.
        (void)recordsWriter_->stopUnderWay(std::min(kQuitStopsWholeWriteLimit, left()));
        failure = journalWithin(left());
    }
    // Then what landed since the watcher's last look, written down in a batch of its own: a
    // screenshot saved just before a logout is recorded at the next start.
    dependencies_.monitor->lookBeforeQuit(std::min(kQuitFolderLookLimit, left()));
    if (writable && !failure && !unrecordedArrivals().empty())
        failure = journalWithin(left());
    // A failed preference write is shown in Settings already; only the waiting is needed here.
    dependencies_.defaults->finishWriting(dependencies_.saveFinishLimit);
    // Read-only mode keeps the file as it was found, as its banner says; a list not read yet has
    // nothing new to write.
    if (!writable)
        return std::nullopt;
    // A program that goes on (the session saved its state) writes the whole file on its next turn,
    // which folds the journal; one that ends has everything in the journal already.
    const auto writeWholeFileLater = [this] {
        runtime_.loop->post([self = QPointer<AppModel>(this)] {
            if (self)
                self->writeRecordsNow();
        });
    };
    if (!failure) {
        if (recordJournal_->exists() || recordsUnsaved_)
            writeWholeFileLater();
        return std::nullopt;
    }
    // Nor could the journal take it: the whole write has what is left of the quit's time.
    std::optional<QString> wholeFailure;
    recordsWriter_->request();
    const SerialWriter::Finish last = recordsWriter_->finishWithin(left(), &wholeFailure);
    if ((last == SerialWriter::Finish::written || last == SerialWriter::Finish::idle) && !recordsUnsaved_)
        return std::nullopt;
    // The next start says so, if even this much reaches the disk; the reason is the journal's.
    (void)recordJournal_->writeLoss(*failure);
    writeWholeFileLater();
    return failure;
}

void AppModel::dismissBackgroundIssue()
{
    assertMainThread();
    if (!backgroundIssue_) {
        setBackgroundIssue(std::nullopt);
        return;
    }
    switch (backgroundIssue_->kind) {
    case BackgroundIssue::Kind::expiredScreenshotsNotTrashed: {
        // Every failed expiry is tried again at once, with a fresh count; nothing is saved.
        const Date now = dependencies_.now();
        for (auto failure = expirationFailures_.begin(); failure != expirationFailures_.end(); ++failure) {
            failure.value() = 0;
            expirationScheduler_.expirations.insert(failure.key(), now);
        }
        expirationScheduler_.reschedule();
        setBackgroundIssue(std::nullopt);
        return;
    }
    case BackgroundIssue::Kind::automaticRenameFailed:
    case BackgroundIssue::Kind::typedRenameFailed:
    case BackgroundIssue::Kind::automaticExtractionFailed:
    case BackgroundIssue::Kind::changesLostAtQuit:
        setBackgroundIssue(std::nullopt);
        return;
    case BackgroundIssue::Kind::recordsNotSaved:
        setBackgroundIssue(std::nullopt);
        // The person may have made room: the list is written again at once.
        if (recordsUnsaved_ && !recordsWriter_->isBusy())
            saveNow();
        return;
    case BackgroundIssue::Kind::recordsReadOnly:
        // The copy of a large file is no work for the window's thread; the banner stays until it is made.
        if (!recordsBackupRunning_) {
            recordsBackupRunning_ = true;
            spawn(*runtime_.loop, backingUpRecords(QPointer<AppModel>(this)));
        }
        return;
    }
}

Task<void> AppModel::backingUpRecords(QPointer<AppModel> model)
{
    // On the records' writer, where no write of the list runs while it is read-only.
    BackgroundRunner& writer = model->runtime_.writer ? *model->runtime_.writer : *model->runtime_.runner;
    auto job = [store = model->dependencies_.recordStore, now = model->dependencies_.now()](std::stop_token) {
        const bool backedUp = store->backUp(QStringLiteral("backup"), now).has_value();
        // A file the person removed meanwhile needs no backup.
        return backedUp || !QFileInfo::exists(store->filePath());
    };
    const bool cleared = co_await inBackground(writer, job);
    if (!model)
        co_return;
    model->recordsBackupRunning_ = false;
    if (!cleared || !model->recordsReadOnly_)
        co_return;
    model->recordsReadOnly_ = false;
    if (model->backgroundIssue_ == BackgroundIssue::recordsReadOnly())
        model->setBackgroundIssue(std::nullopt);
    model->saveNow();
}

void AppModel::refreshExpiryFailureIssue()
{
    assertMainThread();
    if (!expirationFailures_.isEmpty()) {
        // Set again even when shown already: the count is the number of screenshots, not of attempts.
        setBackgroundIssue(BackgroundIssue::expiredScreenshotsNotTrashed(expirationFailures_.size()));
        return;
    }
    if (backgroundIssue_ && backgroundIssue_->kind == BackgroundIssue::Kind::expiredScreenshotsNotTrashed)
        setBackgroundIssue(std::nullopt);
}

} // namespace quillfern
