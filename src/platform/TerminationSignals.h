#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillfern {

// SIGTERM, SIGINT and SIGHUP (the session ending, a service manager stopping the program, Ctrl-C in
// a terminal) as a Qt signal on the main thread, so that the program can quit in order and write
// what it has not saved. The handlers only write the signal's number into a pipe; a socket notifier
// on its other end reads it in the event loop.
//
// Handlers rather than signalfd: a blocked signal mask passes to every child, and Qt cannot reset it
// for the programs it starts to open a link, which would then ignore SIGTERM.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Makes the pipe and installs the handlers, once per process; before the application object, so
    // that a signal arriving during start-up waits in the pipe. Returns false when either fails.
    static bool installHandlers();
    // Gives the three signals their default handling again (for tests).
    static void restoreDefaultHandlers();

    // Watches the pipe; main thread, after installHandlers() and the application object.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillfern
