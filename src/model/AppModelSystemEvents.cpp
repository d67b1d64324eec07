// System events: coming to the front, waking from sleep, the displays sleeping and the session
// locking, and the refreshes of service state they lead to.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "platform/SystemEvents.h"
#include "platform/SystemWakeSource.h"

namespace quillfern {

void AppModel::installSystemObservers()
{
    assertMainThread();
    SystemEvents* events = runtime_.systemEvents;
    observeNotification(events, &SystemEvents::applicationDidBecomeActive,
                        [](AppModel& model) { model.applicationDidBecomeActive(); });
    observeNotification(runtime_.wakeSource, &SystemWakeSource::didWake, [](AppModel& model) { model.systemDidWake(); });
    observeNotification(events, &SystemEvents::screensDidSleep,
                        [](AppModel& model) { model.setSystemPauseFlag(&AppModel::screensAsleep_); });
    observeNotification(events, &SystemEvents::screensDidWake, [](AppModel& model) {
        model.clearSystemPauseFlag(&AppModel::screensAsleep_, &AppModel::sessionLocked_);
    });
    observeNotification(events, &SystemEvents::sessionDidResignActive,
                        [](AppModel& model) { model.setSystemPauseFlag(&AppModel::sessionLocked_); });
    observeNotification(events, &SystemEvents::sessionDidBecomeActive, [](AppModel& model) {
        model.clearSystemPauseFlag(&AppModel::sessionLocked_, &AppModel::screensAsleep_);
    });
    observeNotification(events, &SystemEvents::screenIsLocked,
                        [](AppModel& model) { model.setSystemPauseFlag(&AppModel::sessionLocked_); });
    observeNotification(events, &SystemEvents::screenIsUnlocked, [](AppModel& model) {
        model.clearSystemPauseFlag(&AppModel::sessionLocked_, &AppModel::screensAsleep_);
    });
}

void AppModel::applicationDidBecomeActive()
{
    assertMainThread();
    // The person may have changed these elsewhere meanwhile.
    refreshMacOSScreenshotFolder();
    refreshLoginItemStatus();
    if (analyzeScreenshots_)
        refreshIntelligenceAvailability();
    retryHotKeyRegistration();
    if (isUnreachable(watcherStatus_))
        retryWatchFolder();
}

void AppModel::systemDidWake()
{
    assertMainThread();
    retryHotKeyRegistration();
    if (isUnreachable(watcherStatus_))
        retryWatchFolder();
    // Files may have moved, gone or come back while the computer slept.
    ReconcileRequest afterWake;
    afterWake.polite = true;
    requestReconcile(std::move(afterWake));
}

void AppModel::setSystemPauseFlag(PauseFlag flag)
{
    assertMainThread();
    this->*flag = true;
    popupAutoSaveScheduler_.setSystemPaused(true);
}

void AppModel::clearSystemPauseFlag(PauseFlag flag, PauseFlag other)
{
    assertMainThread();
    this->*flag = false;
    // Still paused while the other reason holds; resuming forgets the time spent paused.
    popupAutoSaveScheduler_.setSystemPaused(this->*other);
}

void AppModel::refreshLoginItemStatus()
{
    assertMainThread();
    const LoginItemService::Status status = dependencies_.loginItems->status();
    if (status != loginItemStatus_)
        setLoginItemStatus(status);
}

void AppModel::refreshIntelligenceAvailability()
{
    assertMainThread();
    const std::optional<AnalysisError> answer = currentUnavailability();
    // A model that is still getting ready is not reported as unavailable.
    std::optional<AnalysisError> shown;
    if (answer) {
        if (const auto* unavailable = answer->as<AnalysisError::Unavailable>();
            unavailable && unavailable->reason != AnalysisError::Unavailability::modelNotReady)
            shown = answer;
    }
    setIntelligenceUnavailability(shown);
    const bool becameAvailable = !answer && modelWasUnavailable_;
    modelWasUnavailable_ = answer.has_value();
    // Pending screenshots that could not be described get their analysis now.
    if (becameAvailable && analyzeScreenshots_)
        analysePending();
}

void AppModel::retryHotKeyRegistration()
{
    assertMainThread();
    // A working registration is never touched, nor one the shortcut recorder has suspended.
    if (!hotKeyError_ || hotKeysSuspended_ || !hotKeyShortcut_)
        return;
    if (hotKeyToken_)
        dependencies_.hotKeys->unregister(*hotKeyToken_);
    hotKeyToken_.reset();
    registerHotKey();
}

} // namespace quillfern
