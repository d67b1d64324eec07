/*
 * Once the harness's model is destroyed, nothing that used to call into it may reach it again. The
 * test queues a save and a reconcile, keeps a hot-key action and the monitor's screenshot
 * callback, then drops the model. Afterwards it fires every system event, the wake source, those
 * callables, monitor reports and an hour of loop time, and expects the record file's bytes
 * unchanged, no live timers and no posted work.
 */
#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

TEST(AppModelLifetime, NothingReachesAModelThatIsGone)
{
    ModelHarness h;
    h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1))});
    h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
    h.watchFolderStore->folder = h.file(QStringLiteral("Shots"));
    AppModel& model = h.start();
    const QByteArray bytes = h.records.contents();
    // A save and a reconcile are left pending so that the reset happens with work still queued on
    // the loop.
    model.scheduleSave();
    model.requestReconcile({});
    // Copied out while the model lives, so they can still be called after the reset to show they
    // no longer reach it.
    const std::function<void()> pressed = h.hotKeys->actions.begin().value();
    const auto onScreenshot = h.monitor->screenshot;
    int published = 0;
    QObject::connect(&model, &AppModel::willChange, [&] { ++published; });
    h.model.reset();
    // Nothing is published while it goes.
    EXPECT_EQ(published, 0);

    for (auto signal : {&SystemEvents::applicationDidBecomeActive, &SystemEvents::screensDidSleep,
                        &SystemEvents::screensDidWake, &SystemEvents::sessionDidResignActive,
                        &SystemEvents::sessionDidBecomeActive, &SystemEvents::screenIsLocked,
                        &SystemEvents::screenIsUnlocked})
        emit(h.events.*signal)();
    h.wake.wake();
    pressed();
    onScreenshot(h.file(QStringLiteral("Shots/a.png")));
    h.monitor->reportStatus(WatcherStatus::notFound);
    h.monitor->reportRemoval({h.file(QStringLiteral("Shots/a.png"))});
    h.loop.advance(1h);

    EXPECT_EQ(h.records.contents(), bytes);
    EXPECT_EQ(h.loop.liveTimerCount(), 0);
    EXPECT_EQ(h.loop.pendingPostCount(), 0);
}

} // namespace
} // namespace quillfern
