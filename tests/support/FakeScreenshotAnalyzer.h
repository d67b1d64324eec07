#pragma once

#include "imaging/ImageAnalysisService.h"
#include "services/ScreenshotAnalyzing.h"
#include "support/CallLog.h"

#include <QHash>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

namespace quillfern {

// Answers from tables; `describeWith` stands in for the description (return a result or throw an
// AnalysisError). Safe to call from background jobs.
class FakeScreenshotAnalyzer final : public ScreenshotAnalyzing {
public:
    std::optional<QString> recognizeText(const QUrl& file, std::stop_token stop) override
    {
        const std::lock_guard lock(mutex);
        ++recognitions;
        if (stop.stop_requested())
            return std::nullopt;
        return texts.value(file);
    }
    ScreenshotAnalysisResult describe(const QUrl& file, const std::optional<QString>& recognizedText,
                                      std::stop_token stop) override
    {
        std::function<ScreenshotAnalysisResult(const QUrl&, const std::optional<QString>&, std::stop_token)> describer;
        {
            const std::lock_guard lock(mutex);
            ++descriptions;
            describer = describeWith;
        }
        if (!describer)
            throw AnalysisError::other(false);
        return describer(file, recognizedText, stop);
    }
    std::optional<AnalysisError> unavailability() override
    {
        const std::lock_guard lock(mutex);
        ++unavailabilityQueries;
        CallLog::note(log, "analyzer.unavailability");
        return unavailable;
    }
    std::optional<QString> recognizeTextInImage(const QImage& image, std::stop_token stop) override
    {
        const std::lock_guard lock(mutex);
        ++imageRecognitions;
        if (stop.stop_requested() || image.isNull())
            return std::nullopt;
        return imageText;
    }

    std::mutex mutex;
    QHash<QUrl, QString> texts;
    std::optional<QString> imageText;
    std::optional<AnalysisError> unavailable;
    std::function<ScreenshotAnalysisResult(const QUrl&, const std::optional<QString>&, std::stop_token)> describeWith;
    int recognitions = 0;
    int descriptions = 0;
    int imageRecognitions = 0;
    int unavailabilityQueries = 0;
    // Written under `mutex`.
    CallLog* log = nullptr;
};

} // namespace quillfern
