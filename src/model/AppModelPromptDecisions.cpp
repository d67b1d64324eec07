// The popup's Keep and Temporary, and the two operations every Extract Window decision ends in:
// saving the extracted window in place of the screenshot, and replacing a screenshot's image.

#include "model/AppModel.h"

#include "imaging/ImageOperations.h"
#include "model/ErrorDescription.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "records/OperationError.h"

namespace quillfern {

namespace {

// Our own hidden file, never the person's: what stops its removal does not matter.
void removeQuietly(const QUrl& url)
{
    try {
        ImageOperations::remove(url);
    } catch (...) {
    }
}

} // namespace

bool AppModel::isSnapshotCurrent(const ScreenshotItem& snapshot) const
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(snapshot.id);
    if (!index || unavailableItemIDs_.contains(snapshot.id))
        return false;
    return standardizedPath(items_[*index].url) == standardizedPath(snapshot.url);
}

void AppModel::replaceImage(const ScreenshotItem& snapshot, const QImage& image, const QRectF& crop)
{
    assertMainThread();
    if (!isSnapshotCurrent(snapshot))
        throw OperationError::unreadable;
    const QUuid id = snapshot.id;
    const QUrl url = items_[*indexOfItem(id)].url;

    // Nothing on disk changes until the new image is written whole beside the old one.
    const QImage cropped = ImageOperations::crop(image, crop);
    const QByteArray data = ImageOperations::encode(cropped, ImageOperations::imageType(url));
    const QUrl replacement = ImageOperations::writeReplacementFile(data, url);
    FileOperations& files = *dependencies_.fileOperations;
    std::optional<QUrl> trashed;
    try {
        trashed = files.trashItem(url);
    } catch (...) {
        removeQuietly(replacement);
        throw;
    }
    try {
        files.moveItem(replacement, url);
    } catch (...) {
        // The screenshot goes back where it was, when the Trash said where it went.
        if (trashed) {
            try {
                files.restoreFromTrash(*trashed, url);
            } catch (...) {
            }
        }
        removeQuietly(replacement);
        throw;
    }

    // The new image is in place: everything known about the old one goes.
    cancelAnalysis(id);
    if (promptWindowExtraction_ && promptWindowExtraction_->itemID == id)
        clearWindowExtraction();
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index)
        return;
    ScreenshotItem item = items_[*index];
    const std::optional<QByteArray> previousBookmark = item.fileBookmark;
    item.fileIdentity = dependencies_.fileIdentity(url);
    item.imageDescription.reset();
    item.suggestedName.reset();
    item.recognizedText.reset();
    item.analysisFailure.reset();
    item.analysisRetryable.reset();
    item.captureKind.reset();
    setItem(*index, std::move(item));
    refreshItemBookmark(*index, previousBookmark);
    openItemAccess(*index, std::nullopt);
    if (unavailableItemIDs_.contains(id)) {
        QSet<QUuid> unavailable = unavailableItemIDs_;
        unavailable.remove(id);
        setUnavailableItemIDs(std::move(unavailable));
    }
    updateCloudState(id, url);
    saveNow();
    if (analysisAvailability() == AnalysisAvailability::enabled) {
        if (const std::optional<ScreenshotItem> current = firstItem(id))
            startAnalysis(*current);
    }
}

void AppModel::saveExtractedWindow(const QUuid& id)
{
    assertMainThread();
    if (!promptWindowExtraction_ || promptWindowExtraction_->itemID != id || !promptWindowExtraction_->phase.crop()
        || !promptExtractionImage_)
        return;
    const std::optional<ScreenshotItem> record = firstItem(id);
    if (!record)
        return;
    // Copies: the replacement clears the extraction they come from.
    const QImage image = *promptExtractionImage_;
    const QRectF crop = *promptWindowExtraction_->phase.crop();
    replaceImage(*record, image, crop);
}

bool AppModel::commitExtractedWindow(const QUuid& id)
{
    assertMainThread();
    if (!promptWindowExtraction_ || promptWindowExtraction_->itemID != id)
        return true;
    // The person decided before the window was found: nothing happens, and nothing is said.
    if (isDetectingWindow(id))
        return false;
    try {
        saveExtractedWindow(id);
        return true;
    } catch (...) {
        //: Title of the error shown in the screenshot popup when Keep or Temporary couldn't save the extracted window in place of the screenshot.
        reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Save the Window")),
                                      //: Message of the error shown when the extracted window couldn't be saved. %@ is the reason, a full sentence.
                                      localized(QT_TRANSLATE_NOOP("Quillfern", "%@ The screenshot hasn’t changed. Try again, or turn off Extract Window to decide on the whole screenshot."),
                                                {localizedDescription(std::current_exception())})),
                    ErrorScope::prompt);
        return false;
    }
}

void AppModel::keepFromPrompt(const QUuid& id, const QString& typedName)
{
    assertMainThread();
    const std::optional<ScreenshotItem> record = firstItem(id);
    if (!record || record->state == ScreenshotItem::State::permanent)
        return;
    if (!commitExtractedWindow(id))
        return;
    std::optional<std::size_t> index = indexOfItem(id);
    if (!index)
        return;
    // The decision stands whatever the rename gave; a failure shows in the popup.
    renameItemAtIndex(*index, typedName, ErrorScope::prompt);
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
    if (!record || record->state != ScreenshotItem::State::pending)
        return;
    if (!commitExtractedWindow(id))
        return;
    makeTemporary(id, duration, typedName);
}

} // namespace quillfern
