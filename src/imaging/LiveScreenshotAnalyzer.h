#pragma once

#include "imaging/ImageAnalysisService.h"
#include "platform/MainLoop.h"
#include "platform/OcrEngine.h"
#include "platform/SystemLanguageModel.h"
#include "services/ScreenshotAnalyzing.h"

#include <memory>

namespace quillfern {

// The analyzer of the live dependencies: text from the pooled recognition engines, descriptions
// from the on-device model. Every call but unavailability() blocks and belongs on a worker thread.
class LiveScreenshotAnalyzer final : public ScreenshotAnalyzing {
public:
    // `model` is used on the main thread of `mainLoop` only and must outlive the analyzer.
    LiveScreenshotAnalyzer(MainLoop& mainLoop, SystemLanguageModel& model,
                           OcrEnginePool& pool = OcrEnginePool::shared());

    // The analyzer of the live dependencies (AppModelDependencies::analyzer): the shared engine
    // pool and the local model server on this machine, whose first availability probe starts
    // now. Main thread; release it there too.
    static std::shared_ptr<LiveScreenshotAnalyzer> live();

    std::optional<QString> recognizeText(const QUrl& file, std::stop_token stop) override;
    // Runs the description as a task on the main loop and waits for it; never call it there.
    // Throws AnalysisError, or CancellationError once `stop` is requested.
    ScreenshotAnalysisResult describe(const QUrl& file, const std::optional<QString>& recognizedText,
                                      std::stop_token stop) override;
    std::optional<AnalysisError> unavailability() override;
    std::optional<QString> recognizeTextInImage(const QImage& image, std::stop_token stop) override;

private:
    std::shared_ptr<SystemLanguageModel> ownedModel_;
    MainLoop& mainLoop_;
    SystemLanguageModel& model_;
    OcrEnginePool& pool_;
};

} // namespace quillfern
