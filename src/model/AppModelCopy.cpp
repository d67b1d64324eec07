// Copy and Copy Text: the screenshot's file, the extracted window as PNG, or the recognized text,
// put on the clipboard.

#include "model/AppModel.h"

#include "imaging/ImageOperations.h"
#include "imaging/ScreenshotPasteboardItem.h"
#include "platform/ImageFileChecks.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/RegularFile.h"
#include "services/AccessibilityAnnouncement.h"

namespace quillfern {

namespace {

QString copyErrorTitle()
{
    //: Title of the error shown when a screenshot couldn't be copied.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Copy Screenshot"));
}

} // namespace

bool AppModel::copyFromPrompt(const ScreenshotItem& item, std::shared_ptr<Pasteboard> pasteboard)
{
    assertMainThread();
    if (isDetectingWindow(item.id))
        return false;
    if (promptWindowExtraction_ && promptWindowExtraction_->itemID == item.id && promptWindowExtraction_->phase.crop()
        && promptExtractionImage_) {
        if (!pasteboard)
            return false;
        const QUrl url = currentURL(item.id).value_or(item.url);
        copyTask_.cancel();
        copyTask_ = spawn(*runtime_.loop, copyingWindow(QPointer<AppModel>(this), item.id, url, *promptExtractionImage_,
                                                        *promptWindowExtraction_->phase.crop(), std::move(pasteboard)));
        return true;
    }
    return copyScreenshot(item.id, std::move(pasteboard), ErrorScope::prompt);
}

// The crop and the PNG encoding of a window of a 6K screenshot take longer than a frame: they run
// on a worker, and the clipboard is written once they are done.
Task<void> AppModel::copyingWindow(QPointer<AppModel> model, QUuid id, QUrl url, QImage image, QRectF crop,
                                   std::shared_ptr<Pasteboard> pasteboard)
{
    if (!model)
        co_return;
    auto job = [image = std::move(image), crop](std::stop_token) -> std::optional<QByteArray> {
        try {
            return ImageOperations::encode(ImageOperations::crop(image, crop), QStringLiteral("image/png"));
        } catch (...) {
            return std::nullopt;
        }
    };
    auto encoding = inBackground(*model->runtime_.runner, std::move(job));
    const std::optional<QByteArray> png = co_await encoding;
    // A record that went while its window was encoded has nothing left to copy.
    if (!model || !model->indexOfItem(id))
        co_return;
    if (!png) {
        model->reportCopyError(copyUnreadableError(url), ErrorScope::prompt);
        co_return;
    }
    pasteboard->clear();
    // A clipboard that refuses the window is not told of as a copy, nor as a file that can't be read.
    if (!pasteboard->writePng(*png)) {
        model->reportCopyError(copyRefusedError(ClipboardContent::image), ErrorScope::prompt);
        co_return;
    }
    model->copySucceeded(ErrorScope::prompt);
    //: Spoken after the extracted window was copied from the screenshot popup.
    postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Window copied.")), AnnouncementPriority::low);
}

bool AppModel::copyScreenshot(const QUuid& id, std::shared_ptr<Pasteboard> pasteboard, ErrorScope scope)
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index || !pasteboard)
        return false;
    const QUrl url = items_[*index].url;
    if (unavailableItemIDs_.contains(id)) {
        reportCopyError(copyUnreachableError(url), scope);
        return false;
    }
    if (evictedItemIDs_.contains(id)) {
        reportCopyError(copyEvictedError(url), scope);
        return false;
    }
    copyTask_.cancel();
    copyTask_ = spawn(*runtime_.loop, copying(QPointer<AppModel>(this), id, url, std::move(pasteboard), scope));
    return true;
}

Task<void> AppModel::copying(QPointer<AppModel> model, QUuid id, QUrl url, std::shared_ptr<Pasteboard> pasteboard,
                             ErrorScope scope)
{
    if (!model)
        co_return;
    // Whatever is at the path now is read, never waited on: a FIFO or a device there is refused,
    // and nothing larger than an image we would decode is taken into memory. Only an image that
    // decodes goes to the clipboard as an image: other bytes under an image type would reach the
    // application the person pastes into as a broken picture.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    auto job = [path](std::stop_token) -> std::optional<QByteArray> {
        if (path.isEmpty())
            return std::nullopt;
        const RegularFile file = RegularFile::open(path);
        if (!file.isOpen() || file.size() > kImageAllocationLimitBytes || !decodesCompletely(file))
            return std::nullopt;
        return file.readAll(kImageAllocationLimitBytes);
    };
    // In the line of the file's volume: a share that stopped answering holds a few workers at most.
    auto reading = inBackground(model->runtime_.runner->forVolumeOf(path), job);
    const std::optional<QByteArray> data = co_await reading;
    // A record that went while its file was read has nothing left to copy.
    if (!model || !model->indexOfItem(id))
        co_return;
    if (!data || data->isEmpty()) {
        model->reportCopyError(copyUnreadableError(url), scope);
        co_return;
    }
    auto item = std::make_unique<ScreenshotPasteboardItem>(url, imageContentType(url), *data);
    pasteboard->clear();
    // The file was read: a refusal is the clipboard's, and is told as such.
    if (!pasteboard->writeItem(std::move(item))) {
        model->reportCopyError(copyRefusedError(ClipboardContent::image), scope);
        co_return;
    }
    model->copySucceeded(scope);
    announceScreenshotCopied();
}

void AppModel::announceScreenshotCopied()
{
    //: Spoken after a screenshot was copied.
    postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot copied.")),
                                  AnnouncementPriority::low);
}

ScopedError AppModel::copyUnreadableError(const QUrl& url)
{
    //: Message when a screenshot couldn't be copied because its file couldn't be read. %@ is the file name with its extension.
    return ScopedError::make(copyErrorTitle(),
                             localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be read, so nothing was copied. Check that the file is still in its folder, then try again."),
                                       {url.fileName()}));
}

ScopedError AppModel::copyRefusedError(ClipboardContent content)
{
    QString title = copyErrorTitle();
    if (content == ClipboardContent::text) {
        //: Title of the error shown when the text of a screenshot couldn't be copied.
        title = localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Copy Text"));
    }
    return ScopedError::make(std::move(title), clipboardRefusal(content));
}

void AppModel::reportCopyError(const ScopedError& error, ErrorScope scope)
{
    copyErrorID_ = error.id;
    reportError(error, scope);
}

void AppModel::copySucceeded(ErrorScope scope)
{
    // Only the copy failure itself, in the window that copied: any other error there still holds.
    if (!copyErrorID_)
        return;
    if (scope == ErrorScope::prompt && promptError_ && promptError_->id == *copyErrorID_) {
        copyErrorID_.reset();
        setPromptError(std::nullopt);
    } else if (scope == ErrorScope::inbox && inboxError_ && inboxError_->id == *copyErrorID_) {
        copyErrorID_.reset();
        setInboxError(std::nullopt);
    }
}

ScopedError AppModel::copyUnreachableError(const QUrl& url)
{
    //: Message when a screenshot couldn't be copied because its file or folder can't be reached. %@ is the file name with its extension.
    return ScopedError::make(copyErrorTitle(),
                             localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” can’t be found, or Quillfern doesn’t have access to its folder. Nothing was copied. Choose the screenshot folder again in Settings, then try again."),
                                       {url.fileName()}));
}

ScopedError AppModel::copyEvictedError(const QUrl& url)
{
    //: Message when a screenshot couldn't be copied because its image is stored only in the cloud drive, not on this computer. Download is the command of that name. %@ is the file name with its extension.
    return ScopedError::make(copyErrorTitle(),
                             localized(QT_TRANSLATE_NOOP("Quillfern", "The image in “%@” isn’t on this Mac, so nothing was copied. Choose Download, or open it in Finder, then try again."),
                                       {url.fileName()}));
}

Task<std::optional<PromptPreviewNotice>> AppModel::copyTextFromPrompt(const QUuid& id, Pasteboard& pasteboard)
{
    assertMainThread();
    return copyingText(QPointer<AppModel>(this), id, &pasteboard);
}

Task<std::optional<PromptPreviewNotice>> AppModel::copyingText(QPointer<AppModel> model, QUuid id, Pasteboard* pasteboard)
{
    if (!model)
        co_return std::nullopt;
    const std::optional<ScreenshotItem> snapshot = model->firstItem(id);
    if (!snapshot || !model->isAvailable(id))
        co_return std::nullopt;

    std::optional<QString> text;
    const std::optional<PromptWindowExtraction> extraction = model->promptWindowExtraction_;
    if (extraction && extraction->itemID == id) {
        if (!extraction->phase.crop() || !model->promptExtractionImage_)
            co_return std::nullopt;
        // The window as shown when Copy Text was chosen; cut out on the worker: the crop of a 6K
        // screenshot takes longer than a frame.
        const QImage image = *model->promptExtractionImage_;
        const QRectF crop = *extraction->phase.crop();
        // The window's text shares the slots of all recognition, and is never stored.
        auto acquiring = model->ocrGate_.acquire();
        const bool slot = co_await acquiring;
        if (!slot || !model)
            co_return std::nullopt;
        std::shared_ptr<ScreenshotAnalyzing> analyzer = model->dependencies_.analyzer;
        bool cropped = true;
        if (analyzer) {
            auto job = [analyzer, image, crop](std::stop_token token) -> std::pair<bool, std::optional<QString>> {
                QImage window;
                try {
                    window = ImageOperations::crop(image, crop);
                } catch (...) {
                    return {false, std::nullopt};
                }
                return {true, analyzer->recognizeTextInImage(window, token)};
            };
            auto reading = inBackground(*model->runtime_.runner, std::move(job));
            std::pair<bool, std::optional<QString>> read = co_await reading;
            cropped = read.first;
            text = std::move(read.second);
        }
        if (!model)
            co_return std::nullopt;
        model->ocrGate_.release();
        if (!cropped)
            co_return std::nullopt;
    } else {
        auto reading = model->recognizeText(*snapshot);
        text = co_await reading;
        if (!model)
            co_return std::nullopt;
        if (text) {
            const std::optional<std::size_t> index = model->indexOfItem(id);
            if (index && !model->items_[*index].recognizedText
                && model->items_[*index].fileIdentity == snapshot->fileIdentity) {
                model->storeRecognizedText(id, *text);
            }
        }
    }

    // A file replaced while its text was read: what was read is not this screenshot's.
    const std::optional<ScreenshotItem> now = model->firstItem(id);
    if ((now ? now->fileIdentity : std::nullopt) != snapshot->fileIdentity)
        co_return std::nullopt;
    if (!text || text->trimmed().isEmpty()) {
        postAccessibilityAnnouncement(quillfern::text(PromptPreviewNotice::noText), AnnouncementPriority::low);
        co_return PromptPreviewNotice::noText;
    }
    pasteboard->clear();
    // A clipboard that refuses the text is not told of as a copy, but as the popup's error.
    if (!pasteboard->writeText(*text)) {
        model->reportCopyError(copyRefusedError(ClipboardContent::text), ErrorScope::prompt);
        co_return std::nullopt;
    }
    model->copySucceeded(ErrorScope::prompt);
    postAccessibilityAnnouncement(quillfern::text(PromptPreviewNotice::textCopied), AnnouncementPriority::low);
    co_return PromptPreviewNotice::textCopied;
}

} // namespace quillfern
