// Saving the records: the immediate save, the coalesced save, read-only mode and the Inbox banner
// that reports what could not be done.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "platform/MainThread.h"
#include "platform/WholeFileWrite.h"
#include "records/ScreenshotRecordStore.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace quillfern {

namespace {

// Writes the whole list in place of the record file; false when nothing could be written, with the
// previous file left whole.
bool writeRecords(const ScreenshotRecordStore& store, const std::vector<ScreenshotItem>& items)
{
    try {
        const QByteArray bytes = ScreenshotRecordStore::Envelope{1, items}.encoded();
        const QString path = store.filePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        writeWholeFile(path, bytes);
        return true;
    } catch (const FileSystemError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void AppModel::saveNow()
{
    assertMainThread();
    // An immediate save absorbs a waiting coalesced one.
    if (saveTask_) {
        saveTask_->cancel();
        saveTask_.reset();
    }
    // A file that could not be backed up is never overwritten; the changes live in memory only.
    if (recordsReadOnly_) {
        setBackgroundIssue(BackgroundIssue::recordsReadOnly());
        return;
    }
    if (!writeRecords(*dependencies_.recordStore, items_)) {
        setBackgroundIssue(BackgroundIssue::recordsNotSaved());
        return;
    }
    // Only the banner this save could have raised goes away; another one stays.
    if (backgroundIssue_ == BackgroundIssue::recordsNotSaved())
        setBackgroundIssue(std::nullopt);
}

void AppModel::scheduleSave()
{
    assertMainThread();
    // The waiting save will write this change too.
    if (saveTask_)
        return;
    saveTask_ = spawn(*runtime_.loop, runDelayedSave(QPointer<AppModel>(this), dependencies_.saveCoalescingDelay));
}

Task<void> AppModel::runDelayedSave(QPointer<AppModel> model, Duration delay)
{
    // A cancelled wait means an immediate save wrote everything already, or the model went away.
    // Awaited on its own: g++ 12 mishandles a co_await inside a || condition (the task ends at once).
    const bool slept = co_await sleepFor(delay);
    if (!slept || !model)
        co_return;
    model->saveNow();
}

void AppModel::flushPendingSave()
{
    assertMainThread();
    if (saveTask_)
        saveNow();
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
    case BackgroundIssue::Kind::automaticExtractionFailed:
    case BackgroundIssue::Kind::recordsNotSaved:
        // Nothing is retried: the next save tries again by itself.
        setBackgroundIssue(std::nullopt);
        return;
    case BackgroundIssue::Kind::recordsReadOnly: {
        const ScreenshotRecordStore& store = *dependencies_.recordStore;
        const bool backedUp = store.backUp(QStringLiteral("backup"), dependencies_.now()).has_value();
        // A file the person removed meanwhile needs no backup.
        if (!backedUp && QFileInfo::exists(store.filePath()))
            return;
        recordsReadOnly_ = false;
        setBackgroundIssue(std::nullopt);
        saveNow();
        return;
    }
    }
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
