#pragma once

#include "records/AnalysisError.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace quillfern {

// Declared with the analysis service.
struct ScreenshotAnalysisResult;

// Reading and describing screenshots on this machine. The recognizing and describing calls block
// and must run off the main thread (the model awaits them through its background runner); they
// return early, with none, once `stop` is requested.
class ScreenshotAnalyzing {
public:
    virtual ~ScreenshotAnalyzing() = default;

    // The text in the first image of the file, or none (not an image, nothing read, stopped).
    virtual std::optional<QString> recognizeText(const QUrl& file, std::stop_token stop) = 0;
    // A description and a filename for the screenshot. Throws AnalysisError.
    virtual ScreenshotAnalysisResult describe(const QUrl& file, const std::optional<QString>& recognizedText,
                                              std::stop_token stop) = 0;
    // Why descriptions cannot be made now, or none when they can. Any thread, does not block long.
    virtual std::optional<AnalysisError> unavailability() = 0;
    // The text in an image already in memory, or none.
    virtual std::optional<QString> recognizeTextInImage(const QImage& image, std::stop_token stop) = 0;
};

} // namespace quillfern
