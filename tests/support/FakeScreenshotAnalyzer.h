#pragma once

#include "imaging/ImageAnalysisService.h"
#include "services/ScreenshotAnalyzing.h"
#include "support/CallLog.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

namespace quillfern {

// Answers from tables; `describeWith` stands in for the description (return a result or throw an
// AnalysisError; it runs on the main thread, inside the describing task). The recognizing calls are
// safe to call from background jobs.
class FakeScreenshotAnalyzer final : public ScreenshotAnalyzing {
public:
    RecognizedText recognizeFile(const QUrl& file, std::stop_token stop) override
    {
        const std::lock_guard lock(mutex);
        ++recognitions;
        if (stop.stop_requested() || unreadableFiles.contains(file))
            return {};
        if (!texts.contains(file))
            return {std::nullopt, true};
        return {texts.value(file), true};
    }
    Task<ScreenshotAnalysisResult> describe(QUrl file, std::optional<QString> recognizedText) override
    {
        return describing(this, std::move(file), std::move(recognizedText));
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
    // Files that are read as no complete image: no text, and the recognition incomplete. Any other
    // file is read to the end, with its text from `texts` or none.
    QSet<QUrl> unreadableFiles;
    std::optional<QString> imageText;
    std::optional<AnalysisError> unavailable;
    std::function<ScreenshotAnalysisResult(const QUrl&, const std::optional<QString>&, std::stop_token)> describeWith;
    int recognitions = 0;
    int descriptions = 0;
    int imageRecognitions = 0;
    int unavailabilityQueries = 0;
    // Written under `mutex`.
    CallLog* log = nullptr;

private:
    static Task<ScreenshotAnalysisResult> describing(FakeScreenshotAnalyzer* self, QUrl file,
                                                     std::optional<QString> recognizedText)
    {
        CurrentStopTokenAwaitable tokenAwaitable;
        const std::stop_token stop = co_await tokenAwaitable;
        std::function<ScreenshotAnalysisResult(const QUrl&, const std::optional<QString>&, std::stop_token)> describer;
        {
            const std::lock_guard lock(self->mutex);
            ++self->descriptions;
            describer = self->describeWith;
        }
        if (!describer)
            throw AnalysisError::other(false);
        co_return describer(file, recognizedText, stop);
    }
};

} // namespace quillfern
