#pragma once

#include "imaging/ImageAnalysisService.h"
#include "platform/BackgroundRunner.h"
#include "platform/OcrEngine.h"
#include "platform/SystemLanguageModel.h"
#include "services/ScreenshotAnalyzing.h"

#include <memory>

namespace quillfern {

// The analyzer of the live dependencies: text from the pooled recognition engines, descriptions
// from the on-device model. The recognizing calls block and belong on a worker thread; a
// description is a task on the main loop whose heavy parts run on `runner`'s workers.
class LiveScreenshotAnalyzer final : public ScreenshotAnalyzing {
public:
    // `model` is used on the main thread only; it and `runner` must outlive the analyzer.
    LiveScreenshotAnalyzer(BackgroundRunner& runner, SystemLanguageModel& model,
                           OcrEnginePool& pool = OcrEnginePool::shared());

    // The analyzer of the live dependencies (AppModelDependencies::analyzer): the shared engine
    // pool and the local model server on this machine, whose first availability probe starts
    // now. Main thread; release it there too.
    static std::shared_ptr<LiveScreenshotAnalyzer> live();

    RecognizedText recognizeFile(const QUrl& file, std::stop_token stop) override;
    Task<ScreenshotAnalysisResult> describe(QUrl file, std::optional<QString> recognizedText) override;
    std::optional<AnalysisError> unavailability() override;
    std::optional<QString> recognizeTextInImage(const QImage& image, std::stop_token stop) override;

private:
    std::shared_ptr<SystemLanguageModel> ownedModel_;
    BackgroundRunner& runner_;
    SystemLanguageModel& model_;
    OcrEnginePool& pool_;
};

} // namespace quillfern
