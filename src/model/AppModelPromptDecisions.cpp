// The popup's Keep and Temporary, and the two operations every Extract Window decision ends in:
// saving the extracted window in place of the screenshot, and replacing a screenshot's image.

#include "model/AppModel.h"

#include "imaging/ImageReplacement.h"
#include "model/ErrorDescription.h"
#include "model/HeldFileStep.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/Observable.h"
#include "records/OperationError.h"

#include <QScopeGuard>

namespace quillfern {

bool AppModel::isSnapshotCurrent(const ScreenshotItem& snapshot, const std::optional<FileStamp>& decoded) const
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(snapshot.id);
    if (!index || unavailableItemIDs_.contains(snapshot.id))
        return false;
    const ScreenshotItem& record = items_[*index];
    if (standardizedPath(record.url) != standardizedPath(snapshot.url))
        return false;
    // The record follows another file under the same name than the one that was read.
    if (decoded && record.fileIdentity && !isStampOf(record.fileIdentity, *decoded))
        return false;
    return true;
}

Task<void> AppModel::replaceImage(const ScreenshotItem& snapshot, QImage image, QRectF crop,
                                  std::optional<FileStamp> decoded)
{
    assertMainThread();
    return replacing(QPointer<AppModel>(this), snapshot, std::move(image), crop, std::move(decoded));
}

Task<void> AppModel::replacing(QPointer<AppModel> model, ScreenshotItem snapshot, QImage image, QRectF crop,
                               std::optional<FileStamp> decoded)
{
    if (!model)
        throw OperationError::unreadable;
    // Its turn would come once the Trash has it: the new image would be shown and then thrown away.
    if (model->isBeingDisposed(snapshot.id))
        throw OperationError::beingDisposed;
    // In the record's turn: a rename asked before lands first, and the record is judged as it left
    // it (a snapshot read under the old name is stale then, and refused).
    const QUuid turnID = snapshot.id;
    Task<bool> turn = recordTurn(model, turnID);
    const bool inTurn = co_await turn;
    if (!inTurn || !model)
        throw OperationError::unreadable;
    const auto turnOver = qScopeGuard([model, turnID] {
        if (model)
            model->renameTurns_.done({turnID});
    });
    if (!model->isSnapshotCurrent(snapshot))
        throw OperationError::unreadable;
    // Still the record's file at its place, but another file than the one whose image was read.
    if (!model->isSnapshotCurrent(snapshot, decoded))
        throw OperationError::changedSinceRead;
    const QUuid id = snapshot.id;
    const ScreenshotItem record = model->items_[*model->indexOfItem(id)];
    const ImageReplacementRequest request{id, record.url, std::move(image), crop, std::move(decoded), record.fileIdentity};
    ImageReplacementCalls calls;
    calls.exchange = model->dependencies_.exchangeNames;
    calls.reached = model->dependencies_.replacementReached;
    auto job = [request, calls, files = model->dependencies_.fileOperations, identityOf = model->dependencies_.fileIdentity,
                scope = model->dependencies_.securityScope](std::stop_token) {
        replaceImageFile(request, *files, calls);
        return readSteppedFile(request.url, identityOf, scope.get());
    };
    // While the files are swapped, neither the Trash nor the expiry acts on the record.
    Task<SteppedFile> step = heldFileStep(model, id, record.url, job);
    const SteppedFile replaced = co_await step;
    if (!model)
        co_return;
    // Renamed, moved or forgotten meanwhile: the record no longer names the file that was
    // replaced, and the next look at the disk finds what it follows now.
    const std::optional<ScreenshotItem> now = model->firstItem(id);
    if (!now || now->url != record.url || now->fileIdentity != record.fileIdentity)
        co_return;
    model->adoptReplacedImage(id, replaced.identity, replaced.bookmark);
}

void AppModel::adoptReplacedImage(const QUuid& id, const std::optional<FileIdentity>& identity,
                                  std::optional<QByteArray> bookmark)
{
    assertMainThread();
    // The new image is in place: everything known about the old one goes.
    cancelAnalysis(id);
    if (promptWindowExtraction_ && promptWindowExtraction_->itemID == id)
        clearWindowExtraction();
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index)
        return;
    ScreenshotItem item = items_[*index];
    const QUrl url = item.url;
    const std::optional<QByteArray> previousBookmark = item.fileBookmark;
    item.fileIdentity = identity;
    ownFileNowhere_.remove(id);
    item.imageDescription.reset();
    item.suggestedName.reset();
    item.recognizedText.reset();
    item.analysisFailure.reset();
    item.analysisRetryable.reset();
    item.captureKind.reset();
    setItem(*index, std::move(item));
    // Made in the step that replaced the file; else made now, on a worker.
    if (bookmark)
        storeItemBookmark(*index, std::move(bookmark), previousBookmark);
    else
        refreshItemBookmark(*index, previousBookmark);
    openItemAccess(*index, std::nullopt);
    if (unavailableItemIDs_.contains(id)) {
        QSet<QUuid> unavailable = unavailableItemIDs_;
        unavailable.remove(id);
        setUnavailableItemIDs(std::move(unavailable));
    }
    updateCloudState(id, url);
    dropReplacementJournalOnceSaved(id, url);
    saveNow();
    // The new image is read at once, as a new arrival is: the text is recognized even where no
    // description can be had, and the analysis itself leaves the description out then.
    if (analyzeScreenshots_) {
        if (const std::optional<ScreenshotItem> current = firstItem(id))
            startAnalysis(*current);
    }
}

void AppModel::setSavingWindowID(std::optional<QUuid> id)
{
    assignObserved(this, savingWindowID_, std::move(id), &AppModel::savingWindowChanged);
}

Task<void> AppModel::saveExtractedWindow(const QUuid& id)
{
    assertMainThread();
    return savingWindow(QPointer<AppModel>(this), id);
}

Task<void> AppModel::savingWindow(QPointer<AppModel> model, QUuid id)
{
    if (!model)
        co_return;
    const std::optional<PromptWindowExtraction>& extraction = model->promptWindowExtraction_;
    if (!extraction || extraction->itemID != id || !extraction->phase.crop() || !model->promptExtractionImage_)
        co_return;
    const std::optional<ScreenshotItem> record = model->firstItem(id);
    if (!record)
        co_return;
    // Copies: the replacement clears the extraction they come from.
    const QImage image = *model->promptExtractionImage_;
    const QRectF crop = *extraction->phase.crop();
    model->setSavingWindowID(id);
    std::exception_ptr failure;
    try {
        Task<void> replacement = model->replaceImage(*record, image, crop);
        co_await replacement;
    } catch (...) {
        failure = std::current_exception();
    }
    if (model && model->savingWindowID_ == id)
        model->setSavingWindowID(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

Task<bool> AppModel::commitExtractedWindow(const QUuid& id)
{
    assertMainThread();
    return committingWindow(QPointer<AppModel>(this), id);
}

Task<bool> AppModel::committingWindow(QPointer<AppModel> model, QUuid id)
{
    if (!model)
        co_return false;
    if (!model->promptWindowExtraction_ || model->promptWindowExtraction_->itemID != id)
        co_return true;
    // The person decided before the window was found, or while it is written: nothing happens,
    // and nothing is said.
    if (model->isDetectingWindow(id) || model->isSavingWindow(id))
        co_return false;
    std::exception_ptr failure;
    try {
        Task<void> saving = model->saveExtractedWindow(id);
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!model)
        co_return false;
    if (!failure)
        co_return true;
    //: Title of the error shown in the screenshot popup when Keep or Temporary couldn't save the extracted window in place of the screenshot.
    model->reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Save the Window")),
                                         //: Message of the error shown when the extracted window couldn't be saved. %@ is the reason, a full sentence.
                                         localized(QT_TRANSLATE_NOOP("Quillfern", "%@ The screenshot hasn’t changed. Try again, or turn off Extract Window to decide on the whole screenshot."),
                                                   {localizedDescription(failure)})),
                       ErrorScope::prompt);
    co_return false;
}

void AppModel::keepFromPrompt(const QUuid& id, const QString& typedName)
{
    assertMainThread();
    const std::optional<ScreenshotItem> record = firstItem(id);
    if (!record || record->state == ScreenshotItem::State::permanent || refusesDecisionOnLeaving(id, ErrorScope::prompt))
        return;
    if (promptWindowExtraction_ && promptWindowExtraction_->itemID == id) {
        // The window is written on a worker first; a decision while it is looked for or written waits.
        if (!isDetectingWindow(id) && !isSavingWindow(id))
            spawn(*runtime_.loop, keepingFromPrompt(QPointer<AppModel>(this), id, typedName));
        return;
    }
    finishKeepFromPrompt(id, typedName);
}

Task<void> AppModel::keepingFromPrompt(QPointer<AppModel> model, QUuid id, QString typedName)
{
    if (!model)
        co_return;
    Task<bool> commit = model->commitExtractedWindow(id);
    const bool committed = co_await commit;
    if (!committed || !model)
        co_return;
    // Decided another way while the window was written.
    const std::optional<ScreenshotItem> record = model->firstItem(id);
    if (!record || record->state == ScreenshotItem::State::permanent || model->isBeingDisposed(*record))
        co_return;
    model->finishKeepFromPrompt(id, typedName);
}

void AppModel::finishKeepFromPrompt(const QUuid& id, const QString& typedName)
{
    std::optional<std::size_t> index = indexOfItem(id);
    if (!index)
        return;
    // The decision stands whatever the rename gave.
    renameFromPrompt(*index, typedName);
    index = indexOfItem(id);
    if (!index)
        return;
    makePermanent(*index);
    const QPointer<AppModel> self(this);
    resolvePrompts({id});
    if (self)
        saveNow();
}

void AppModel::makeTemporaryFromPrompt(const QUuid& id, TemporaryDuration duration, const QString& typedName)
{
    assertMainThread();
    const std::optional<ScreenshotItem> record = firstItem(id);
    if (!record || record->state != ScreenshotItem::State::pending || refusesDecisionOnLeaving(id, ErrorScope::prompt))
        return;
    if (promptWindowExtraction_ && promptWindowExtraction_->itemID == id) {
        if (!isDetectingWindow(id) && !isSavingWindow(id))
            spawn(*runtime_.loop, makingTemporaryFromPrompt(QPointer<AppModel>(this), id, duration, typedName));
        return;
    }
    makeTemporary(id, duration, typedName);
}

Task<void> AppModel::makingTemporaryFromPrompt(QPointer<AppModel> model, QUuid id, TemporaryDuration duration,
                                               QString typedName)
{
    if (!model)
        co_return;
    Task<bool> commit = model->commitExtractedWindow(id);
    const bool committed = co_await commit;
    if (!committed || !model)
        co_return;
    const std::optional<ScreenshotItem> record = model->firstItem(id);
    if (!record || record->state != ScreenshotItem::State::pending)
        co_return;
    model->makeTemporary(id, duration, typedName);
}

} // namespace quillfern
