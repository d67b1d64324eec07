#include "imaging/LiveScreenshotAnalyzer.h"
#include "support/AnalysisFakeLanguageModel.h"
#include "support/AnalysisFakeOcrEngine.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

struct Outcome {
    std::optional<ScreenshotAnalysisResult> result;
    std::optional<AnalysisError> error;
    bool cancelled = false;
};

// Runs describe() on a worker, as the model does, while this thread turns the main loop.
Outcome describeOnWorker(ManualMainLoop& loop, LiveScreenshotAnalyzer& analyzer, std::stop_source& stop,
                         const std::function<void()>& onLoopTurn = {})
{
    Outcome outcome;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        try {
            outcome.result = analyzer.describe(QUrl::fromLocalFile("/shots/a.png"), QString("Total"), stop.get_token());
        } catch (const AnalysisError& error) {
            outcome.error = error;
        } catch (const CancellationError&) {
            outcome.cancelled = true;
        }
        finished = true;
    });
    while (!finished) {
        loop.runUntilIdle();
        if (onLoopTurn)
            onLoopTurn();
        std::this_thread::yield();
    }
    worker.join();
    return outcome;
}

} // namespace

TEST(LiveScreenshotAnalyzer, DescribesOnTheMainLoopWhileAWorkerWaits)
{
    ManualClock clock;
    ManualMainLoop loop(clock);
    FakeLanguageModel model;
    auto script = std::make_shared<FakeOcrScript>();
    OcrEnginePool pool(fakeOcrFactory(script));
    LiveScreenshotAnalyzer analyzer(loop, model, pool);
    std::stop_source stop;

    model.outcomes.push_back(FakeLanguageModel::answer("A total.", "total"));
    const auto answered = describeOnWorker(loop, analyzer, stop);
    ASSERT_TRUE(answered.result);
    EXPECT_EQ(answered.result->filename, "Total");

    model.outcomes.push_back(FakeLanguageModel::failure(LanguageModelError{LanguageModelError::Kind::refusal, {}}));
    EXPECT_EQ(describeOnWorker(loop, analyzer, stop).error, AnalysisError::contentBlocked());

    model.currentAvailability = LanguageModelAvailability::unavailable(
        LanguageModelAvailability::UnavailableReason::deviceNotEligible);
    EXPECT_EQ(analyzer.unavailability(), AnalysisError::unavailable(AnalysisError::Unavailability::deviceNotEligible));
    model.currentAvailability = LanguageModelAvailability::available();
    EXPECT_EQ(analyzer.unavailability(), std::nullopt);

    // Stopped while the model works: the worker gets the cancellation, not a failure.
    const auto stopped = describeOnWorker(loop, analyzer, stop, [&] {
        if (!model.sessions.isEmpty() && model.sessions.size() == 3) {
            stop.request_stop();
            model.finishWaiting();
        }
    });
    EXPECT_TRUE(stopped.cancelled);
}
