// Extract Window in the popup: the toggle, the window scan off the main thread, the crop that
// applies its result, and the brief notices.

#include "model/AppModel.h"

#include "imaging/ImageOperations.h"
#include "model/ErrorDescription.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "records/CaptureKind.h"
#include "records/OperationError.h"
#include "services/AccessibilityAnnouncement.h"

namespace quillfern {

Task<std::optional<PromptPreviewNotice>> AppModel::setWindowExtraction(bool on)
{
    assertMainThread();
    return extractingWindow(QPointer<AppModel>(this), on);
}

Task<std::optional<PromptPreviewNotice>> AppModel::extractingWindow(QPointer<AppModel> model, bool on)
{
    if (!model)
        co_return std::nullopt;
    if (!on) {
        // A scan still running is left to end; its result no longer applies.
        if (model->promptWindowExtraction_) {
            model->clearWindowExtraction();
            //: Spoken when Extract Window is turned off in the screenshot popup.
            postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Showing the whole screenshot.")),
                                          AnnouncementPriority::low);
        }
        co_return std::nullopt;
    }

    const std::optional<QUuid> id = model->currentPromptID();
    // Turned on again for the same screenshot: the scan under way, or its window, stands.
    if (!id || (model->promptWindowExtraction_ && model->promptWindowExtraction_->itemID == *id))
        co_return std::nullopt;
    const std::optional<ScreenshotItem> record = model->firstItem(*id);
    if (!record || !model->isAvailable(*id))
        co_return std::nullopt;
    // A kind the record does not hold is read from the file with the scan, on the worker: a look
    // at a share's file on this thread would hold the window while its server does not answer.
    const std::optional<CaptureKind> kind = record->captureKind;
    if (kind == CaptureKind::window) {
        postAccessibilityAnnouncement(text(PromptPreviewNotice::alreadyWindow), AnnouncementPriority::low);
        co_return PromptPreviewNotice::alreadyWindow;
    }

    model->setPromptWindowExtraction(PromptWindowExtraction{*id, PromptWindowExtraction::Phase::detecting()});
    const std::uint64_t scan = ++model->lastWindowScan_;
    model->promptWindowScan_ = scan;
    auto scanning = model->runWindowScan(record->url, !kind);
    const WindowScanResult result = co_await scanning;
    // Only the latest scan applies, and only while the extraction still waits for it.
    if (!model || model->promptWindowScan_ != scan || !model->isDetectingWindow(*id))
        co_return std::nullopt;
    model->promptWindowScan_.reset();
    const std::optional<ScreenshotItem> now = model->firstItem(*id);
    // The file was replaced, or the record removed, while it was scanned.
    if (!now || now->fileIdentity != record->fileIdentity) {
        model->clearWindowExtraction();
        co_return std::nullopt;
    }
    if (result.kind == CaptureKind::window) {
        model->clearWindowExtraction();
        postAccessibilityAnnouncement(text(PromptPreviewNotice::alreadyWindow), AnnouncementPriority::low);
        co_return PromptPreviewNotice::alreadyWindow;
    }
    if (!result.scan) {
        model->clearWindowExtraction();
        //: Title of the error shown in the screenshot popup when Extract Window couldn't scan the screenshot.
        model->reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Extract Window")),
                                             localizedDescription(result.error)),
                           ErrorScope::prompt);
        co_return std::nullopt;
    }
    const std::optional<ImageOperations::DetectedWindow> window = ImageOperations::bestWindow(result.scan->windows);
    if (!window) {
        model->clearWindowExtraction();
        postAccessibilityAnnouncement(text(PromptPreviewNotice::noWindow), AnnouncementPriority::low);
        co_return PromptPreviewNotice::noWindow;
    }

    QRectF crop = window->frame;
    if (model->rememberedIncludesShadow()) {
        const WindowShadowMargin& shadow = window->shadow;
        crop = QRectF(crop.x() - shadow.left, crop.y() - shadow.top, crop.width() + shadow.left + shadow.right,
                      crop.height() + shadow.top + shadow.bottom);
    }
    const QImage& image = result.scan->image;
    crop = ImageOperations::roundedOutward(crop.intersected(QRectF(0, 0, image.width(), image.height())));

    model->promptExtractionImage_ = image;
    model->setPromptWindowExtraction(PromptWindowExtraction{*id, PromptWindowExtraction::Phase::extracted(crop)});
    //: Spoken when Extract Window has found the window in the screenshot popup's screenshot.
    postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Showing the extracted window. Keep, Temporary, Copy, and Share use the window instead of the whole screenshot.")),
                                  AnnouncementPriority::low);
    co_return std::nullopt;
}

Task<AppModel::WindowScanResult> AppModel::runWindowScan(const QUrl& url, bool readsKind)
{
    assertMainThread();
    // In the line of the file's volume: scans of a share whose server stopped answering hold the
    // line's few workers, never those the rest of the program needs.
    return scanning(&workOn(url), dependencies_.scanWindows, readsKind ? dependencies_.captureKind : nullptr, url);
}

Task<AppModel::WindowScanResult> AppModel::scanning(
    BackgroundRunner* runner, std::function<ImageOperations::WindowScan(const QUrl&, std::stop_token)> scan,
    std::function<std::optional<CaptureKind>(const QUrl&)> kindOf, QUrl url)
{
    WindowScanResult result;
    if (!scan) {
        result.error = std::make_exception_ptr(OperationError::unreadable);
        co_return result;
    }
    // The model never stops a scan: one the popup no longer waits for simply goes unused.
    auto job = [scan, kindOf, url](std::stop_token) {
        WindowScanResult found;
        if (kindOf)
            found.kind = kindOf(url);
        if (found.kind != CaptureKind::window)
            found.scan = scan(url, std::stop_token());
        return found;
    };
    try {
        auto working = inBackground(*runner, std::move(job));
        result = co_await working;
    } catch (...) {
        result.error = std::current_exception();
    }
    co_return result;
}

} // namespace quillfern
