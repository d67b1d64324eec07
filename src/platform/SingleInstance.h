#pragma once

#include <QLockFile>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace quillfern {

// Keeps the program to one running copy per person: two copies would both write the record file
// (the last save winning) and show two popups for every screenshot.
//
// The first copy holds a lock file beside the record file; a lock whose process has gone is stale
// and taken over. It listens on a local socket in the person's runtime folder, named after the
// lock's folder, so that a copy run with another home (a test's) never reaches the person's. A
// later copy finds the lock held, asks the first over the socket to reopen its windows, waits for
// its answer and ends.
//
// The socket is the person's own (owner-only permissions in the owner-only runtime folder), and so
// are the lock and its folder. What arrives on it are lines of at most 64 bytes: exactly "reopen" is
// answered "ok", and the asker then confirms with "go", on which the first copy reopens and answers
// "done"; anything else closes the connection with no effect. An asker that gave up before the
// answer never confirms, so nothing happens later. The first copy answers on the main thread.
//
// A copy that is quitting stops listening first and keeps the lock until its process ends: a launch
// that finds the lock held but the socket gone (or closed before an answer) waits for that lock and
// starts as the first copy, so a launch during a quit is never lost. A flood of connections cannot
// close the socket, hold the window or keep a launch out: one that hangs up without a word is closed
// as it is accepted, at no more cost than that; at most kConnectionLimit stay open at once (the oldest
// that has not asked to reopen goes to make room, and one whose request waits to be read has asked),
// each for at most a few seconds under one shared timer; at most kAcceptsPerTurn that stay open are
// taken before the event loop goes on; an accept that fails for want of descriptors is tried again.
// A launch waits in the socket's queue while a stream keeps it full, and asks again when its
// connection is closed unanswered while the socket is still there.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // This is the first copy: it holds the lock and listens.
        first,
        // Another copy runs and took the request (or none was sent): this one ends.
        handedOver,
        // Another copy holds the lock and took the connection but did not answer in time.
        notResponding,
        // Another copy holds the lock but its socket cannot be reached (problem() says why): it
        // runs with another runtime folder, or is ending.
        unreachable,
        // The lock could not be made (an unwritable folder): this copy runs without the guard.
        lockUnavailable,
    };

    static constexpr std::chrono::milliseconds kReplyTimeout{5000};
    static constexpr int kMessageLimit = 64;
    // How long a launch waits for a copy that is ending (it writes its records first) to let go of
    // the lock.
    static constexpr std::chrono::milliseconds kEndingCopyWait{10000};
    static constexpr int kConnectionLimit = 8;
    // Connections kept open that one turn of the event loop takes; the rest wait in the queue for
    // the next.
    static constexpr int kAcceptsPerTurn = 4;

    // The lock at `lockFilePath`; the socket in `runtimeFolder`.
    SingleInstance(QString lockFilePath, QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // <GenericDataLocation>/Quillfern/quillfern.lock
    static QString liveLockFilePath();
    // <RuntimeLocation>
    static QString liveRuntimeFolder();
    // <runtimeFolder>/quillfern-<the first 16 hex digits of the SHA-256 of the lock folder's
    // canonical path>.
    static QString socketPath(const QString& lockFilePath, const QString& runtimeFolder);

    // Takes the lock, or asks the copy that holds it to reopen: with `sendReopen` false (a launch at
    // login, which opens no window) nothing is sent. Blocks for at most `replyTimeout` waiting for
    // the answer; call it before the event loop runs, on the thread that answers later copies.
    // A copy whose socket is gone but whose lock is held is ending: the launch waits at most
    // `endingCopyWait` for the lock, and is then the first copy.
    Outcome claim(bool sendReopen, std::chrono::milliseconds replyTimeout = kReplyTimeout,
                  std::chrono::milliseconds endingCopyWait = kEndingCopyWait);

    // What went wrong, for a person to read, after lockUnavailable, unreachable or a failed listen.
    QString problem() const { return problem_; }

    // Stops answering later copies and hands over the lock, so that the caller can hold it until
    // the process really ends (past the joining of its workers): a launch meanwhile then finds this
    // copy instead of starting a second one. Null when this copy holds no lock.
    std::unique_ptr<QLockFile> stopListeningKeepingLock();
    // Stops answering later copies, which then wait for the lock: for the start of a quit.
    void stopListening();
    // Whether this copy listens now (for tests).
    bool isListening() const { return listenDescriptor_ >= 0; }
    // The connections open now (for tests).
    int connectionCount() const { return static_cast<int>(connections_.size()); }

signals:
    // Another copy asked this one to reopen its windows.
    void reopenRequested();

private:
    bool takeLock();
    bool waitForLock(std::chrono::milliseconds bound);
    void listen();
    void accept();
    void read(QLocalSocket* socket);
    // Whether a newcomer (that has asked, or not yet) may have a place; frees one if it must.
    bool makeRoom(bool newcomerAsked);
    void dropIdleConnections();
    Outcome askHolder(bool sendReopen, const QDeadlineTimer& deadline, bool* holderEnding, bool* closedUnanswered);

    QString lockFilePath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    int listenDescriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct Connection {
        QPointer<QLocalSocket> socket;
        // When it is closed unless it has ended by then.
        QDeadlineTimer closesAt;
    };
    // Oldest first, so the first is the next to run out of time.
    std::deque<Connection> connections_;
    // One timer for every open connection, armed for the oldest: a timer each would cost every
    // connection a search of the thread's timers when it goes.
    QTimer* idleTimer_ = nullptr;
    QString problem_;
};

} // namespace quillfern
