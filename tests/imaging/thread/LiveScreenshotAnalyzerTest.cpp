/*
 * Runs LiveScreenshotAnalyzer against a fake language model and a pool of fake OCR engines. Each
 * description is a task on a loop with manual timers, and its cleaning runs on a two-worker
 * LiveBackgroundRunner. Fixture::describe spawns describeInto, which records the result, an
 * AnalysisError or a cancellation in an Outcome, and then pumps events until that outcome is
 * finished. The fake model answers in the order of its queued outcomes. Its session list lets the
 * test cancel once the third description has reached it.
 */
#include "imaging/LiveScreenshotAnalyzer.h"
#include "platform/LiveBackgroundRunner.h"
#include "support/AnalysisFakeLanguageModel.h"
#include "support/AnalysisFakeOcrEngine.h"
#include "support/AnalysisTestLoop.h"

#include <gtest/gtest.h>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

struct Outcome {
    std::optional<ScreenshotAnalysisResult> result;
    std::optional<AnalysisError> error;
    bool cancelled = false;
    bool finished = false;
};

// The Outcome belongs to Fixture::describe, which does not return until `finished` is set, so the
// pointer stays valid for the whole task.
Task<void> describeInto(ScreenshotAnalyzing& analyzer, Outcome* outcome)
{
    try {
        outcome->result = co_await analyzer.describe(QUrl::fromLocalFile("/shots/a.png"), QString("Total"));
    } catch (const AnalysisError& error) {
        outcome->error = error;
    } catch (const CancellationError&) {
        outcome->cancelled = true;
    }
    outcome->finished = true;
}

// The description runs as a task on this thread's loop; its cleaning runs on the live runner's
// workers, whose hand-off to this thread goes through the runner's own locked queue.
struct Fixture {
    QtLoopWithManualTimers loop;
    LiveBackgroundRunner runner{2};
    FakeLanguageModel model;
    std::shared_ptr<FakeOcrScript> script = std::make_shared<FakeOcrScript>();
    OcrEnginePool pool{fakeOcrFactory(script)};
    LiveScreenshotAnalyzer analyzer{runner, model, pool};

    // `whileRunning` gets the task's handle after it is spawned and before the events are pumped,
    // which is where a test cancels it.
    Outcome describe(const std::function<void(TaskHandle)>& whileRunning = {})
    {
        Outcome outcome;
        const TaskHandle handle = spawn(loop, describeInto(analyzer, &outcome));
        if (whileRunning)
            whileRunning(handle);
        EXPECT_TRUE(processEventsUntil([&] { return outcome.finished; }));
        return outcome;
    }
};

} // namespace

TEST(LiveScreenshotAnalyzer, DescribesInATaskWithTheCleaningOnAWorker)
{
    Fixture f;
    f.model.outcomes.push_back(FakeLanguageModel::answer("A total.", "total"));
    const auto answered = f.describe();
    ASSERT_TRUE(answered.result);
    EXPECT_EQ(answered.result->filename, "Total");

    // A refusal from the model reaches the caller as contentBlocked, not as a generic failure.
    f.model.outcomes.push_back(FakeLanguageModel::failure(LanguageModelError{LanguageModelError::Kind::refusal, {}}));
    EXPECT_EQ(f.describe().error, AnalysisError::contentBlocked());

    f.model.currentAvailability = LanguageModelAvailability::unavailable(
        LanguageModelAvailability::UnavailableReason::deviceNotEligible);
    EXPECT_EQ(f.analyzer.unavailability(), AnalysisError::unavailable(AnalysisError::Unavailability::deviceNotEligible));
    f.model.currentAvailability = LanguageModelAvailability::available();
    EXPECT_EQ(f.analyzer.unavailability(), std::nullopt);

    // Cancelled while the model works: the awaiting task gets the cancellation, not a failure.
    const auto stopped = f.describe([&](TaskHandle handle) {
        // The first two descriptions each opened a session, so the third one means this
        // description is now waiting on the model.
        ASSERT_TRUE(processEventsUntil([&] { return f.model.sessions.size() == 3; }));
        handle.cancel();
        // The model is released only after the cancellation, so the cancellation lands while the
        // model is still working.
        EXPECT_TRUE(f.model.finishWaiting());
    });
    EXPECT_TRUE(stopped.cancelled);
}
