/*
 * Checks how AppModel answers the harness's system signals. Screen lock, display sleep and session
 * resignation each pause the popup's auto-dismiss countdown, and the countdown resumes only when
 * every pause has ended. Activation re-reads the screenshot folder, the language model's
 * availability and the login item status. A wake retries a failed global shortcut and folds into
 * any reconciliation already running or queued. Each test builds its own ModelHarness, whose
 * `events` emit the signals, whose `loop` advances time, and whose `runner` runs worker jobs.
 */
#include "model/AppModel.h"

#include "services/GlobalHotKeyError.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using Unavailability = AnalysisError::Unavailability;

// A started model showing one pending screenshot with auto-dismiss on (10 s).
class AppModelCountdownTest : public ::testing::Test {
protected:
    // The auto-save preference is preset before `start()`, so the one pending record begins its
    // countdown as the model starts; the assertion fixes 10 s as the base every test counts down
    // from.
    void SetUp() override
    {
        h.records.writeRecords({RecordBuilder().id(id)});
        h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
        model = &h.start();
        ASSERT_EQ(scheduler().remaining(id), 10.0);
    }
    PopupAutoSaveScheduler& scheduler() { return model->popupAutoSaveScheduler(); }

    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    AppModel* model = nullptr;
};

// Lock and display sleep overlap here, so waking the displays alone must not resume the countdown
// while the session stays locked.
TEST_F(AppModelCountdownTest, LockAndDisplaySleepPauseUntilBothAreOver)
{
    emit h.events.screenIsLocked();
    EXPECT_TRUE(scheduler().isSystemPaused());
    emit h.events.screensDidSleep();
    // After wake `screensAsleep` is false but `sessionLocked` is still true, and that one reason
    // keeps the pause; 30 s passing leaves the full 10 s.
    emit h.events.screensDidWake();
    EXPECT_TRUE(scheduler().isSystemPaused());
    EXPECT_TRUE(model->sessionLocked());
    EXPECT_FALSE(model->screensAsleep());
    h.loop.advance(30s);
    EXPECT_EQ(scheduler().remaining(id), 10.0);

    // Unlock ends the last reason, so the scheduler gets a task again and starts from the 10 s it
    // had paused at.
    emit h.events.screenIsUnlocked();
    EXPECT_FALSE(scheduler().isSystemPaused());
    EXPECT_TRUE(scheduler().hasTask());
    EXPECT_EQ(scheduler().remaining(id), 10.0);
}

// Each pause signal and its matching end run one after another on one model; because no other
// reason is active, each end must clear the pause on its own.
TEST_F(AppModelCountdownTest, EachPauseSignalAndItsEnd)
{
    struct Case {
        void (SystemEvents::*pause)();
        void (SystemEvents::*resume)();
    };
    const Case cases[] = {
        {&SystemEvents::screensDidSleep, &SystemEvents::screensDidWake},
        {&SystemEvents::sessionDidResignActive, &SystemEvents::sessionDidBecomeActive},
        {&SystemEvents::screenIsLocked, &SystemEvents::screenIsUnlocked},
    };
    for (const Case& c : cases) {
        // Emits through a pointer to a `SystemEvents` member, so one loop body serves all three
        // pairs.
        emit(h.events.*c.pause)();
        EXPECT_TRUE(scheduler().isSystemPaused());
        emit(h.events.*c.resume)();
        EXPECT_FALSE(scheduler().isSystemPaused());
    }
}

// Six of the 10 seconds pass, leaving 4; an hour with the displays asleep still leaves 4, and 3 s
// after wake leave 1, so time asleep is never counted.
TEST_F(AppModelCountdownTest, AnHourOfDisplaySleepCostsTheCountdownNothing)
{
    h.loop.advance(6s);
    ASSERT_EQ(scheduler().remaining(id), 4.0);

    emit h.events.screensDidSleep();
    h.loop.advance(1h);
    emit h.events.screensDidWake();

    EXPECT_EQ(scheduler().remaining(id), 4.0);
    h.loop.advance(3s);
    EXPECT_EQ(scheduler().remaining(id), 1.0);
}

// Each row gives the analyzer's answer on refresh, whether the model was unavailable at start, the
// analysis preference, the unavailability expected on screen, and whether the pending record gets
// analysed. Only a not-enabled or not-eligible answer is shown. A recovery with analysis on
// restarts analysis of the pending record. After refresh, `modelWasUnavailable` is true for any
// answer, busy included.
TEST(AppModelSystemEvents, LanguageModelAvailability)
{
    const auto notEnabled = AnalysisError::unavailable(Unavailability::appleIntelligenceNotEnabled);
    const auto notReady = AnalysisError::unavailable(Unavailability::modelNotReady);
    const auto notEligible = AnalysisError::unavailable(Unavailability::deviceNotEligible);
    struct Case {
        std::optional<AnalysisError> answer;
        bool wasUnavailable;
        bool analysis;
        std::optional<AnalysisError> shown;
        bool analysed;
    };
    const Case cases[] = {
        {std::nullopt, false, true, std::nullopt, false},
        {std::nullopt, true, true, std::nullopt, true},
        {std::nullopt, true, false, std::nullopt, false},
        {notEnabled, false, true, notEnabled, false},
        {notEnabled, true, true, notEnabled, false},
        {notEligible, true, false, notEligible, false},
        {notReady, false, true, std::nullopt, false},
        {notReady, true, true, std::nullopt, false},
        {AnalysisError::busy(), false, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        ModelHarness h;
        const QUuid pending = RecordBuilder::uuid(1);
        h.records.writeRecords({RecordBuilder().id(pending)});
        h.preferences->preset(QStringLiteral("quillfern.analyze"), c.analysis);
        // An unavailable analyzer at start makes the model remember that it was unavailable, which
        // the assertion after reconcile confirms.
        if (c.wasUnavailable)
            h.analyzer->unavailable = notReady;
        // Left before the first analyses take a step, so that none stores an outcome.
        AppModel& model = h.make();
        model.start();
        h.finishReconcile();
        ASSERT_EQ(model.modelWasUnavailable(), c.wasUnavailable);
        // Analyses begun at start are cancelled, so `analyzingIDs` afterwards reflects only what
        // the refresh began.
        model.cancelAllAnalysis();
        h.analyzer->unavailable = c.answer;

        model.refreshIntelligenceAvailability();

        // The label names the case in failure output: the answer's variant index, or -1 for no
        // answer.
        const std::string label = std::to_string(c.answer ? c.answer->value.index() : -1) + " was "
            + std::to_string(c.wasUnavailable) + " analysis " + std::to_string(c.analysis);
        EXPECT_EQ(model.intelligenceUnavailability(), c.shown) << label;
        EXPECT_EQ(model.modelWasUnavailable(), c.answer.has_value()) << label;
        EXPECT_EQ(model.analyzingIDs().contains(pending), c.analysed) << label;
    }
}

TEST(AppModelSystemEvents, ActivationRereadsWhatMayHaveChangedElsewhere)
{
    for (const bool analysis : {true, false}) {
        ModelHarness h;
        h.preferences->preset(QStringLiteral("quillfern.analyze"), analysis);
        AppModel& model = h.start();
        h.analyzer->unavailable = AnalysisError::unavailable(Unavailability::appleIntelligenceNotEnabled);
        h.screenshotLocation->raw = h.records.folder();
        // The query count is taken just before activation, so the expected difference of 1 or 0
        // belongs to the activation alone.
        const int queries = h.analyzer->unavailabilityQueries;

        emit h.events.applicationDidBecomeActive();

        EXPECT_EQ(model.macOSScreenshotFolder(), QUrl::fromLocalFile(h.records.folder()));
        // With analysis off the language model is not asked at all.
        EXPECT_EQ(h.analyzer->unavailabilityQueries, queries + (analysis ? 1 : 0));
        EXPECT_EQ(model.intelligenceUnavailability().has_value(), analysis);
    }
}

// An unchanged status emits no change, and a new status seen on activation emits exactly one.
TEST(AppModelSystemEvents, LoginItemStatusIsAssignedOnlyWhenItChanges)
{
    ModelHarness h;
    h.loginItems->currentStatus = LoginItemService::Status::requiresApproval;
    AppModel& model = h.start();
    int assignments = 0;
    QObject::connect(&model, &AppModel::loginItemStatusChanged, &model, [&] { ++assignments; });

    model.refreshLoginItemStatus();
    EXPECT_EQ(assignments, 0);
    h.loginItems->currentStatus = LoginItemService::Status::enabled;
    emit h.events.applicationDidBecomeActive();
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(model.loginItemStatus(), LoginItemService::Status::enabled);
}

// Rows give whether the first registration failed, whether hot keys are suspended, whether a
// shortcut is saved, and whether a wake retries. A retry happens only when registration failed,
// hot keys are not suspended and a shortcut exists.
TEST(AppModelSystemEvents, AFailedShortcutIsRetriedOnlyWhenAllowed)
{
    struct Case {
        bool failed;
        bool suspended;
        bool hasShortcut;
        bool retried;
    };
    const Case cases[] = {
        {true, false, true, true},
        {false, false, true, false},
        {true, true, true, false},
        {true, false, false, false},
    };
    for (const Case& c : cases) {
        ModelHarness h;
        if (!c.hasShortcut)
            HotKeyShortcut::save(std::nullopt, *h.preferences, QString::fromLatin1(HotKeyShortcut::preferenceKey));
        if (c.failed)
            h.hotKeys->onRegister = [](const HotKeyShortcut&) {
                throw GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B"));
            };
        AppModel& model = h.start();
        ModelHarness::setHotKeysSuspended(model, c.suspended);
        // An error left from before the shortcut was removed.
        if (!c.hasShortcut)
            model.setHotKeyError(QStringLiteral("earlier failure"));
        // The other program let go of it.
        h.hotKeys->onRegister = {};
        const int before = h.hotKeys->registrations;
        const std::size_t unregistered = h.hotKeys->unregistered.size();

        h.wake.wake();

        const bool retried = h.hotKeys->registrations > before;
        EXPECT_EQ(retried, c.retried) << c.failed << c.suspended << c.hasShortcut;
        if (c.retried) {
            EXPECT_FALSE(model.hotKeyError());
            EXPECT_TRUE(model.hotKeyToken());
        }
        // A working registration is never touched.
        EXPECT_EQ(h.hotKeys->unregistered.size(), unregistered);
    }
}

// Two attempts are made: one at start and one on activation. Both throw, so the error stays and no
// token exists.
TEST(AppModelSystemEvents, ARetryThatFailsAgainKeepsTheError)
{
    ModelHarness h;
    int attempts = 0;
    h.hotKeys->onRegister = [&](const HotKeyShortcut&) {
        ++attempts;
        throw GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B"));
    };
    AppModel& model = h.start();
    emit h.events.applicationDidBecomeActive();
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(model.hotKeyError());
    EXPECT_FALSE(model.hotKeyToken());
}

// Two wakes during the startup reconciliation become one queued request. That request covers every
// record (no ids), is polite, does not drop unavailable records from the queue, and carries no
// completions.
TEST(AppModelSystemEvents, WakeDuringAReconciliationQueuesOnePoliteRunOverEveryRecord)
{
    ModelHarness h;
    AppModel& model = h.make();
    model.start();
    ASSERT_TRUE(model.reconcileTask());

    h.wake.wake();
    h.wake.wake();

    ASSERT_TRUE(model.queuedReconcile());
    EXPECT_FALSE(model.queuedReconcile()->ids);
    EXPECT_TRUE(model.queuedReconcile()->polite);
    EXPECT_FALSE(model.queuedReconcile()->dropsUnavailableFromQueue);
    EXPECT_TRUE(model.queuedReconcile()->completions.empty());

    // The first run ends and starts the queued one, which waits for its examination.
    h.loop.runUntilIdle();
    h.runner.runAll();
    h.loop.runUntilIdle();
    EXPECT_TRUE(model.reconcileTask());
    EXPECT_FALSE(model.queuedReconcile());
    h.settle();
    EXPECT_FALSE(model.reconcileTask());
}

// An explicit request for one id is queued behind the startup run, and the wake merges into it.
// The merge widens it to every record, makes it polite, keeps its dropping of unavailable records,
// and keeps its completion, which runs exactly once.
TEST(AppModelSystemEvents, AWakeMergesIntoAQueuedRequestKeepingItsCompletions)
{
    ModelHarness h;
    AppModel& model = h.make();
    model.start();
    int finished = 0;
    model.requestReconcile(ReconcileRequest{QSet<QUuid>{RecordBuilder::uuid(1)}, false, true, {[&] { ++finished; }}});

    h.wake.wake();

    ASSERT_TRUE(model.queuedReconcile());
    EXPECT_FALSE(model.queuedReconcile()->ids);
    EXPECT_TRUE(model.queuedReconcile()->polite);
    EXPECT_TRUE(model.queuedReconcile()->dropsUnavailableFromQueue);
    h.settle();
    EXPECT_EQ(finished, 1);
}

} // namespace
} // namespace quillfern
