#pragma once

#include <QObject>

class QSessionManager;

namespace quillfern {

class DisplayConnectionWatch;
class SystemEvents;
class TerminationSignals;

// Why the system, rather than the person, asks the program to quit.
enum class SystemQuitReason {
    // SIGTERM, SIGINT or SIGHUP: a service manager stopping the program, the terminal closing.
    terminationSignal,
    // The desktop session is ending.
    sessionEnding,
    // The computer is about to power off or restart.
    powerOff,
    // The connection to the display closed (its server ended first, as a session's display server
    // may): the program cannot go on, so whoever quits for it also ends the process once the quit
    // has written what it had.
    displayClosed,
};

// Gathers the ways the system asks the program to quit into one signal (the quit decision ignores a
// request that comes while the program is already quitting). The session manager's request to save
// is not one of them: it comes at every checkpoint, and before a logout that another program may
// still cancel; the session's real end comes as its "die" message, which ends Qt's event loop, or
// as SIGTERM. The session manager is told not to start the program again with the
// next session (an autostart entry does that when the person wants it).
//
// The display's end comes whichever way is first: the watch on its connection, or Qt's xcb
// platform calling exit() at its next look at the broken connection. That exit() runs the request
// before it destroys anything (ExitHook), armed again the moment the server hangs up. Main thread.
class SystemQuitSources final : public QObject {
    Q_OBJECT
public:
    // Listens to the termination signals, the computer powering off and, when the application object
    // is a GUI one, the session manager and the connection to its X display.
    SystemQuitSources(TerminationSignals& terminationSignals, SystemEvents& events, QObject* parent = nullptr);
    ~SystemQuitSources() override;

    // Whether the end of an X display connection is watched.
    bool watchesDisplay() const;

    // The session manager's request to save now: a checkpoint, or a logout that may yet be cancelled.
    void commitDataRequested(QSessionManager& manager);
    // The session manager's request to save the program's state for the next session.
    static void saveStateRequested(QSessionManager& manager);

signals:
    void quitRequested(SystemQuitReason reason);
    // Save what is waiting and put away any question: the session may end soon, or not.
    void sessionSaveRequested();

private:
    void request(SystemQuitReason reason);

    DisplayConnectionWatch* display_ = nullptr;
};

} // namespace quillfern
