#pragma once

#include <QObject>

class QSessionManager;

namespace quillfern {

class SystemEvents;
class TerminationSignals;

// Why the system, rather than the person, asks the program to quit.
enum class SystemQuitReason {
    // SIGTERM, SIGINT or SIGHUP: a service manager stopping the program, the terminal closing.
    terminationSignal,
    // The desktop session is ending (the session manager asks the program to save its data).
    sessionEnding,
    // The computer is about to power off or restart.
    powerOff,
};

// Gathers the ways the system asks the program to quit into one signal (the quit decision ignores a
// request that comes while the program is already quitting). The session manager is told not to start the program again with the
// next session (an autostart entry does that when the person wants it). Main thread.
class SystemQuitSources final : public QObject {
    Q_OBJECT
public:
    // Listens to the termination signals, the computer powering off and, when the application object
    // is a GUI one, the session manager.
    SystemQuitSources(TerminationSignals& terminationSignals, SystemEvents& events, QObject* parent = nullptr);

    // The session manager's request to save before the session ends.
    void commitDataRequested(QSessionManager& manager);
    // The session manager's request to save the program's state for the next session.
    static void saveStateRequested(QSessionManager& manager);

signals:
    void quitRequested(SystemQuitReason reason);

private:
    void request(SystemQuitReason reason);
};

} // namespace quillfern
