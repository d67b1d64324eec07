#pragma once

#include "platform/RecognizedText.h"
#include "platform/Task.h"
#include "records/AnalysisError.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace quillfern {

// Declared with the analysis service.
struct ScreenshotAnalysisResult;

// Reading and describing screenshots on this machine. The recognizing calls block and must run off
// the main thread (the model awaits them through its background runner); they return early, with
// none, once `stop` is requested. A description is a task on the main loop that hands its heavy
// parts to workers: no worker ever waits for the main thread.
class ScreenshotAnalyzing {
public:
    virtual ~ScreenshotAnalyzing() = default;

    // The text in the first image of the file, and whether that image was read whole and
    // recognized to the end (not when the file is no complete image, the engine failed or `stop`
    // came first).
    virtual RecognizedText recognizeFile(const QUrl& file, std::stop_token stop) = 0;
    // The text alone, or none (no text, not an image, nothing read, stopped).
    std::optional<QString> recognizeText(const QUrl& file, std::stop_token stop)
    {
        return recognizeFile(file, std::move(stop)).text;
    }
    // Main thread, awaited inside a task: a description and a filename for the screenshot. Throws
    // AnalysisError, or CancellationError once the awaiting task is cancelled.
    virtual Task<ScreenshotAnalysisResult> describe(QUrl file, std::optional<QString> recognizedText) = 0;
    // Why descriptions cannot be made now, or none when they can. Any thread, does not block long.
    virtual std::optional<AnalysisError> unavailability() = 0;
    // The text in an image already in memory, or none.
    virtual std::optional<QString> recognizeTextInImage(const QImage& image, std::stop_token stop) = 0;
};

} // namespace quillfern
