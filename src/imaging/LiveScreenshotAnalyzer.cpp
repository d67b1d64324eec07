/*
 * Adapts the on-device model and the pooled text recognition to ScreenshotAnalyzing: recognition
 * runs blocking on the caller's thread against `pool_`, while descriptions and availability go
 * through `model_`, which live() owns through `ownedModel_`.
 */
#include "imaging/LiveScreenshotAnalyzer.h"

#include "imaging/ImageReading.h"
#include "imaging/TextRecognition.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/LocalModelServerClient.h"

namespace quillfern {

LiveScreenshotAnalyzer::LiveScreenshotAnalyzer(BackgroundRunner& runner, SystemLanguageModel& model, OcrEnginePool& pool)
    : runner_(runner)
    , model_(model)
    , pool_(pool)
{
}

std::shared_ptr<LiveScreenshotAnalyzer> LiveScreenshotAnalyzer::live()
{
    // Static so that it outlives every client that refers to it.
    static const LiveClock clock;
    auto client = std::make_shared<LocalModelServerClient>(LiveMainLoop::shared(), clock, LiveBackgroundRunner::shared());
    client->checkAvailability({});
    auto analyzer = std::make_shared<LiveScreenshotAnalyzer>(LiveBackgroundRunner::shared(), *client);
    // Keeps the client alive as long as the analyzer, since `model_` only refers to it.
    analyzer->ownedModel_ = std::move(client);
    return analyzer;
}

RecognizedText LiveScreenshotAnalyzer::recognizeFile(const QUrl& file, std::stop_token stop)
{
    // A stop, a non-local URL, and a file that cannot be opened or read whole all give empty text
    // rather than an error.
    if (stop.stop_requested() || !file.isLocalFile())
        return {};
    // The first image, pixels as stored: no orientation is applied. A file cut short is no image
    // read, even where the decoder would give what it got.
    const std::unique_ptr<OpenImageFile> opened = openImageFile(file.toLocalFile(), false);
    if (!opened)
        return {};
    const std::optional<QImage> image = readCompleteImage(*opened);
    if (!image)
        return {};
    return recognizeImageBlocking(*image, stop, pool_);
}

Task<ScreenshotAnalysisResult> LiveScreenshotAnalyzer::describe(QUrl file, std::optional<QString> recognizedText)
{
    return ImageAnalysisService::analyze(model_, runner_, std::move(file), std::move(recognizedText));
}

std::optional<AnalysisError> LiveScreenshotAnalyzer::unavailability()
{
    // Translates the model's current availability into the analyzer's error form.
    return AnalysisError::fromUnavailableReason(model_.availability());
}

std::optional<QString> LiveScreenshotAnalyzer::recognizeTextInImage(const QImage& image, std::stop_token stop)
{
    return recognizeTextBlocking(image, stop, pool_);
}

} // namespace quillfern
