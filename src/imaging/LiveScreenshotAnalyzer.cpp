#include "imaging/LiveScreenshotAnalyzer.h"

#include "imaging/ImageReading.h"
#include "imaging/TextRecognition.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/LocalModelServerClient.h"

#include <condition_variable>
#include <mutex>

namespace quillfern {

namespace {

// Where a description task leaves its outcome for the waiting worker. Outcomes cross threads as
// values: the thrown objects stay with the main thread's frames, and the worker throws copies.
struct DescribeWaiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::optional<ScreenshotAnalysisResult> result;
    std::optional<AnalysisError> failure;

    void finish(std::optional<ScreenshotAnalysisResult> value, std::optional<AnalysisError> error)
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        result = std::move(value);
        failure = std::move(error);
        done = true;
        changed.notify_all();
    }
};

// Ends the wait also when the task's frame is dropped unfinished (the loop shutting down): that
// counts as cancelled.
struct FinishOnDrop {
    std::shared_ptr<DescribeWaiter> waiter;
    ~FinishOnDrop() { waiter->finish(std::nullopt, std::nullopt); }
};

// The URL crosses threads as its encoded text and becomes a QUrl again on the main thread: a QUrl
// shares its data between copies.
Task<void> describeInto(SystemLanguageModel& model, QByteArray encodedUrl, std::optional<QString> text,
                        std::shared_ptr<DescribeWaiter> waiter)
{
    FinishOnDrop guard{waiter};
    std::optional<ScreenshotAnalysisResult> result;
    std::optional<AnalysisError> failure;
    Task<ScreenshotAnalysisResult> analysis =
        ImageAnalysisService::analyze(model, QUrl::fromEncoded(encodedUrl, QUrl::StrictMode), text);
    try {
        result = co_await analysis;
    } catch (const AnalysisError& error) {
        failure = error;
    } catch (const CancellationError&) {
        // Neither a result nor a failure.
    } catch (...) {
        failure = AnalysisError::other(true);
    }
    waiter->finish(std::move(result), std::move(failure));
}

} // namespace

LiveScreenshotAnalyzer::LiveScreenshotAnalyzer(MainLoop& mainLoop, SystemLanguageModel& model, OcrEnginePool& pool)
    : mainLoop_(mainLoop)
    , model_(model)
    , pool_(pool)
{
}

std::shared_ptr<LiveScreenshotAnalyzer> LiveScreenshotAnalyzer::live()
{
    static const LiveClock clock;
    auto client = std::make_shared<LocalModelServerClient>(LiveMainLoop::shared(), clock, LiveBackgroundRunner::shared());
    client->checkAvailability({});
    auto analyzer = std::make_shared<LiveScreenshotAnalyzer>(LiveMainLoop::shared(), *client);
    analyzer->ownedModel_ = std::move(client);
    return analyzer;
}

std::optional<QString> LiveScreenshotAnalyzer::recognizeText(const QUrl& file, std::stop_token stop)
{
    if (stop.stop_requested() || !file.isLocalFile())
        return std::nullopt;
    // The first image, pixels as stored: no orientation is applied.
    const std::unique_ptr<OpenImageFile> opened = openImageFile(file.toLocalFile(), false);
    if (!opened)
        return std::nullopt;
    const QImage image = opened->reader.read();
    if (image.isNull())
        return std::nullopt;
    return recognizeTextBlocking(image, stop, pool_);
}

ScreenshotAnalysisResult LiveScreenshotAnalyzer::describe(const QUrl& file,
                                                          const std::optional<QString>& recognizedText,
                                                          std::stop_token stop)
{
    if (stop.stop_requested())
        throw CancellationError{};
    auto waiter = std::make_shared<DescribeWaiter>();
    const TaskHandle handle =
        spawn(mainLoop_, describeInto(model_, file.toEncoded(QUrl::FullyEncoded), recognizedText, waiter));
    std::stop_callback onStop(stop, [handle] { handle.cancel(); });
    std::optional<ScreenshotAnalysisResult> result;
    std::optional<AnalysisError> failure;
    {
        std::unique_lock lock(waiter->mutex);
        waiter->changed.wait(lock, [&] { return waiter->done; });
        result = std::move(waiter->result);
        failure = std::move(waiter->failure);
    }
    if (failure)
        throw *failure;
    if (!result)
        throw CancellationError{};
    return std::move(*result);
}

std::optional<AnalysisError> LiveScreenshotAnalyzer::unavailability()
{
    return AnalysisError::fromUnavailableReason(model_.availability());
}

std::optional<QString> LiveScreenshotAnalyzer::recognizeTextInImage(const QImage& image, std::stop_token stop)
{
    return recognizeTextBlocking(image, stop, pool_);
}

} // namespace quillfern
