/*
 * Turns termination signals, power-off, session-manager callbacks and the end of the display
 * connection into two signals: quitRequested, always emitted through request on the main thread,
 * and sessionSaveRequested. The constructor wires every source up front. The display part is armed
 * only when the watch really watches. In that case the process's exit hook points at this object
 * until the destructor clears it.
 */
#include "app/SystemQuitSources.h"

#include "platform/DisplayConnectionWatch.h"
#include "platform/ExitHook.h"
#include "platform/MainThread.h"
#include "platform/SystemEvents.h"
#include "platform/TerminationSignals.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace quillfern {

SystemQuitSources::SystemQuitSources(TerminationSignals& terminationSignals, SystemEvents& events, QObject* parent)
    : QObject(parent)
{
    assertMainThread();
    connect(&terminationSignals, &TerminationSignals::received, this,
            [this] { request(SystemQuitReason::terminationSignal); });
    connect(&events, &SystemEvents::systemWillPowerOff, this, [this] { request(SystemQuitReason::powerOff); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The manager is only valid during the call.
        connect(application, &QGuiApplication::commitDataRequest, this, &SystemQuitSources::commitDataRequested,
                Qt::DirectConnection);
        connect(application, &QGuiApplication::saveStateRequest, this, &SystemQuitSources::saveStateRequested,
                Qt::DirectConnection);
    }
    // Parented to this object, so it goes with it; when it is not watching, no display handler or
    // exit hook is set.
    display_ = new DisplayConnectionWatch([] { ExitHook::runFirst(); }, this);
    if (!display_->isWatching())
        return;
    connect(display_, &DisplayConnectionWatch::closed, this, [this] { request(SystemQuitReason::displayClosed); });
    // Set before runFirst so that the hook, once armed, already has this request to run.
    ExitHook::set([this] { request(SystemQuitReason::displayClosed); });
    ExitHook::runFirst();
    // Qt's xcb platform says so just before its exit(): the quit runs then, before any exit handler.
    ExitHook::runWhenWarned("The X11 connection broke");
}

SystemQuitSources::~SystemQuitSources()
{
    // Clears only a hook this object set; when the display was never watched, the hook is left as
    // it was.
    if (watchesDisplay())
        ExitHook::set({});
}

bool SystemQuitSources::watchesDisplay() const
{
    return display_ && display_->isWatching();
}

void SystemQuitSources::commitDataRequested(QSessionManager& manager)
{
    // Set on every checkpoint, before the save signal, so no request leaves the session free to
    // restart the program.
    manager.setRestartHint(QSessionManager::RestartNever);
    assertMainThread();
    emit sessionSaveRequested();
}

void SystemQuitSources::saveStateRequested(QSessionManager& manager)
{
    manager.setRestartHint(QSessionManager::RestartNever);
}

void SystemQuitSources::request(SystemQuitReason reason)
{
    assertMainThread();
    emit quitRequested(reason);
}

} // namespace quillfern
