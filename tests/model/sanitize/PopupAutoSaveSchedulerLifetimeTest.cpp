#include "model/PopupAutoSaveScheduler.h"

#include "support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// A scheduler may go away while its task sleeps, or from inside its own timeout handler (the model
// that owns it being torn down); the task then ends without touching it.
TEST(PopupAutoSaveSchedulerLifetime, DestroyedWithARunningTaskOrInsideItsHandler)
{
    ManualClock clock;
    ManualMainLoop loop{clock};
    const QUuid id = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    for (const bool insideHandler : {false, true}) {
        SCOPED_TRACE(insideHandler ? "inside its handler" : "while sleeping");
        auto scheduler = std::make_unique<PopupAutoSaveScheduler>(loop, clock);
        int timeouts = 0;
        scheduler->configure([](const QUuid&) { return false; }, [&](const QUuid&) {
            ++timeouts;
            if (insideHandler)
                scheduler.reset();
        });
        scheduler->schedule(id, 0.5);
        scheduler->schedule(other, 0.5);
        loop.advance(250ms);
        ASSERT_TRUE(scheduler->hasTask());
        if (!insideHandler)
            scheduler.reset();
        loop.advance(1min);
        EXPECT_EQ(timeouts, insideHandler ? 1 : 0);
        EXPECT_FALSE(scheduler);
        EXPECT_EQ(loop.liveTimerCount(), 0);
        EXPECT_EQ(loop.pendingPostCount(), 0);
    }
}

// A task spawned and not yet started when the scheduler goes: it never runs.
TEST(PopupAutoSaveSchedulerLifetime, DestroyedBeforeItsTaskStarted)
{
    ManualClock clock;
    ManualMainLoop loop{clock};
    {
        PopupAutoSaveScheduler scheduler(loop, clock);
        scheduler.configure([](const QUuid&) { return false; }, [](const QUuid&) { ADD_FAILURE() << "timed out"; });
        scheduler.schedule(QUuid::createUuid(), 0.25);
    }
    loop.advance(1min);
    EXPECT_EQ(loop.liveTimerCount(), 0);
}

} // namespace
} // namespace quillfern
