#include "imaging/LiveScreenshotAnalyzer.h"

#include "imaging/TextRecognition.h"

#include <QImageReader>

#include <condition_variable>
#include <mutex>

namespace quillfern {

namespace {

// Where a description task leaves its outcome for the waiting worker.
struct DescribeWaiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::optional<ScreenshotAnalysisResult> result;
    std::exception_ptr error;

    void finish(std::optional<ScreenshotAnalysisResult> value, std::exception_ptr thrown)
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        result = std::move(value);
        error = thrown;
        done = true;
        changed.notify_all();
    }
};

// Ends the wait also when the task's frame is dropped unfinished (the loop shutting down).
struct FinishOnDrop {
    std::shared_ptr<DescribeWaiter> waiter;
    ~FinishOnDrop() { waiter->finish(std::nullopt, std::make_exception_ptr(CancellationError{})); }
};

Task<void> describeInto(SystemLanguageModel& model, QUrl file, std::optional<QString> text,
                        std::shared_ptr<DescribeWaiter> waiter)
{
    FinishOnDrop guard{waiter};
    std::optional<ScreenshotAnalysisResult> result;
    std::exception_ptr error;
    Task<ScreenshotAnalysisResult> analysis = ImageAnalysisService::analyze(model, file, text);
    try {
        result = co_await analysis;
    } catch (...) {
        error = std::current_exception();
    }
    waiter->finish(std::move(result), error);
}

} // namespace

LiveScreenshotAnalyzer::LiveScreenshotAnalyzer(MainLoop& mainLoop, SystemLanguageModel& model, OcrEnginePool& pool)
    : mainLoop_(mainLoop)
    , model_(model)
    , pool_(pool)
{
}

std::optional<QString> LiveScreenshotAnalyzer::recognizeText(const QUrl& file, std::stop_token stop)
{
    if (stop.stop_requested() || !file.isLocalFile())
        return std::nullopt;
    // The first image, pixels as stored: no orientation is applied.
    QImageReader reader(file.toLocalFile());
    reader.setAutoTransform(false);
    const QImage image = reader.read();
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
    const TaskHandle handle = spawn(mainLoop_, describeInto(model_, file, recognizedText, waiter));
    std::stop_callback onStop(stop, [handle] { handle.cancel(); });
    {
        std::unique_lock lock(waiter->mutex);
        waiter->changed.wait(lock, [&] { return waiter->done; });
    }
    if (waiter->error)
        std::rethrow_exception(waiter->error);
    return *waiter->result;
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
