#include "platform/SingleInstance.h"

#include "platform/MainThread.h"
#include "platform/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillfern {

namespace {

const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
const QByteArray okReply = QByteArrayLiteral("ok\n");
const QByteArray goMessage = QByteArrayLiteral("go\n");
const QByteArray doneReply = QByteArrayLiteral("done\n");
// Where a connection is: its request answered, the first copy waits for the asker to confirm.
const char* const confirmingProperty = "quillfern.confirming";
// How long a connection may stay open: an asker is done within milliseconds.
constexpr int idleConnectionMs = 5000;
// After an accept that failed for want of descriptors or memory.
constexpr int kAcceptRetryMs = 100;
constexpr int kListenBacklog = 64;

// What the other end of an accepted connection has done so far.
enum class Peer {
    // Sent something: a request waits to be read.
    asked,
    // Connected and said nothing yet.
    silent,
    // Hung up (or the connection failed) without a word.
    gone,
};

Peer peerOf(int descriptor)
{
    char byte = 0;
    const ssize_t waiting = ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (waiting > 0)
        return Peer::asked;
    if (waiting < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Peer::silent;
    return Peer::gone;
}

// Connects to the socket at `path`, or gives `error`. While the first copy's queue is full (a
// stream of other connections can keep it so) the connect waits in it until `deadline`: the system
// lets waiting connectors in one by one as the first copy accepts, where attempts that do not wait
// would each have to find a free place before the stream took it.
int connectBefore(const QByteArray& path, const QDeadlineTimer& deadline, int* error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) {
        *error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        *error = errno;
        return -1;
    }
    for (;;) {
        // At least a millisecond: a zero timeout waits for ever.
        const qint64 remaining = std::max<qint64>(1, deadline.remainingTime());
        const timeval timeout{time_t(remaining / 1000), suseconds_t(remaining % 1000 * 1000)};
        if (::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0
            && ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return descriptor;
        if (errno != EINTR || deadline.hasExpired())
            break;
    }
    *error = errno;
    ::close(descriptor);
    return -1;
}

Peer peerOf(const QLocalSocket& socket)
{
    if (socket.property(confirmingProperty).toBool() || socket.bytesAvailable() > 0)
        return Peer::asked;
    return peerOf(int(socket.socketDescriptor()));
}

} // namespace

SingleInstance::SingleInstance(QString lockFilePath, QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , lockFilePath_(std::move(lockFilePath))
    , socketPath_(socketPath(lockFilePath_, runtimeFolder))
{
}

SingleInstance::~SingleInstance() { stopListening(); }

QString SingleInstance::liveLockFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillfern/quillfern.lock");
}

QString SingleInstance::liveRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath(const QString& lockFilePath, const QString& runtimeFolder)
{
    const QFileInfo lock(lockFilePath);
    // The folder's canonical path once it exists, so that two spellings of one folder meet.
    const QString canonical = QFileInfo(lock.absolutePath()).canonicalFilePath();
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(lock.absolutePath()) : canonical;
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtimeFolder + QStringLiteral("/quillfern-") + QString::fromLatin1(digest);
}

SingleInstance::Outcome SingleInstance::claim(bool sendReopen, std::chrono::milliseconds replyTimeout,
                                              std::chrono::milliseconds endingCopyWait)
{
    if (!makePrivateFolder(QFileInfo(lockFilePath_).absolutePath())) {
        problem_ = QStringLiteral("cannot make the folder of %1").arg(lockFilePath_);
        return Outcome::lockUnavailable;
    }
    // The folder now exists: its canonical path names the socket.
    socketPath_ = socketPath(lockFilePath_, QFileInfo(socketPath_).absolutePath());
    if (takeLock())
        return Outcome::first;
    if (!lock_) {
        problem_ = QStringLiteral("cannot create %1").arg(lockFilePath_);
        return Outcome::lockUnavailable;
    }
    const QDeadlineTimer deadline(replyTimeout);
    for (;;) {
        lock_.reset();
        bool holderEnding = false;
        bool closedUnanswered = false;
        const Outcome asked = askHolder(sendReopen, deadline, &holderEnding, &closedUnanswered);
        // Closed before it answered: pushed out by a stream of other connections, or the holder
        // is quitting. Asking again tells the two apart (a quitting holder's socket is gone), unless
        // the holder has let go of the lock meanwhile.
        if (closedUnanswered && !deadline.hasExpired()) {
            if (takeLock())
                return Outcome::first;
            continue;
        }
        // The holder has stopped listening but not yet let go of the lock: it is quitting, and
        // writes its records before it ends. This launch starts once it has.
        if (holderEnding && waitForLock(endingCopyWait)) {
            problem_.clear();
            return Outcome::first;
        }
        return asked;
    }
}

bool SingleInstance::takeLock()
{
    lock_ = std::make_unique<QLockFile>(lockFilePath_);
    // Stale only when the process that made it has gone, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // It names this copy's process and host: the person's own, like everything beside it.
        ::chmod(QFile::encodeName(lockFilePath_).constData(), kPrivateFileMode);
        listen();
        return true;
    }
    if (lock_->error() != QLockFile::LockFailedError)
        lock_.reset();
    return false;
}

bool SingleInstance::waitForLock(std::chrono::milliseconds bound)
{
    // Before the event loop runs, on a copy that has nothing else to do yet: a short poll.
    const QDeadlineTimer deadline(bound);
    for (;;) {
        if (takeLock())
            return true;
        lock_.reset();
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(20), deadline.remainingTimeAsDuration()));
    }
}

std::unique_ptr<QLockFile> SingleInstance::stopListeningKeepingLock()
{
    stopListening();
    return std::move(lock_);
}

void SingleInstance::stopListening()
{
    if (listenDescriptor_ < 0)
        return;
    delete notifier_;
    notifier_ = nullptr;
    ::close(listenDescriptor_);
    listenDescriptor_ = -1;
    ::unlink(QFile::encodeName(socketPath_).constData());
    delete idleTimer_;
    idleTimer_ = nullptr;
    for (const Connection& connection : std::exchange(connections_, {})) {
        if (connection.socket) {
            connection.socket->abort();
            connection.socket->deleteLater();
        }
    }
}

void SingleInstance::listen()
{
    const QByteArray path = QFile::encodeName(socketPath_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) {
        problem_ = QStringLiteral("cannot listen at %1: the path is too long").arg(socketPath_);
        return;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A socket left by a copy that ended without cleaning up: the lock says no copy listens now.
    ::unlink(path.constData());
    // Owner-only at once: the runtime folder is the person's own, so nobody else reaches the
    // socket before its mode is set.
    if (descriptor < 0 || ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(descriptor, kListenBacklog) != 0) {
        problem_ = QStringLiteral("cannot listen at %1: %2").arg(socketPath_, QString::fromLocal8Bit(std::strerror(errno)));
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(path.constData());
        }
        return;
    }
    listenDescriptor_ = descriptor;
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::accept);
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, &SingleInstance::dropIdleConnections);
}

void SingleInstance::accept()
{
    assertMainThread();
    // A connection that hung up without a word costs an accept, a look and a close, so the whole
    // queue is taken in one turn: a launch waiting in a queue that a stream keeps full finds room
    // at once. Only a few that stay open become sockets before the event loop goes on; the
    // notifier fires again on the next turn while the queue holds more.
    for (int taken = 0, kept = 0; listenDescriptor_ >= 0 && taken < kListenBacklog && kept < kAcceptsPerTurn;) {
        const int descriptor = ::accept4(listenDescriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: the connection waits in the queue. Looking again at
            // once would spin, and giving up would leave every later launch unanswered.
            notifier_->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] {
                if (notifier_)
                    notifier_->setEnabled(true);
            });
            return;
        }
        ++taken;
        // One that hung up without a word has nothing to answer and takes no place.
        const Peer newcomer = peerOf(descriptor);
        if (newcomer == Peer::gone || !makeRoom(newcomer == Peer::asked)) {
            ::close(descriptor);
            continue;
        }
        ++kept;
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        connections_.push_back({socket, QDeadlineTimer(idleConnectionMs)});
        if (!idleTimer_->isActive())
            idleTimer_->start(idleConnectionMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A request already waiting is read on the next turn, when the socket has taken it in.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

bool SingleInstance::makeRoom(bool newcomerAsked)
{
    std::erase_if(connections_, [](const Connection& connection) {
        QLocalSocket* socket = connection.socket;
        // Closed, or closing once its last answer is out.
        if (!socket || socket->state() != QLocalSocket::ConnectedState)
            return true;
        if (peerOf(*socket) != Peer::gone)
            return false;
        socket->abort();
        socket->deleteLater();
        return true;
    });
    if (int(connections_.size()) < kConnectionLimit)
        return true;
    // The oldest one that has asked for nothing makes room, so that a stream of silent connections
    // cannot push a launch out: one has asked once its request waits to be read, before it is
    // answered. A silent newcomer never pushes out one that has asked; only when every one has
    // asked does the oldest go for a newcomer that has asked too.
    auto leaving = std::find_if(connections_.begin(), connections_.end(),
                                [](const Connection& connection) { return peerOf(*connection.socket) == Peer::silent; });
    if (leaving == connections_.end()) {
        if (!newcomerAsked)
            return false;
        leaving = connections_.begin();
    }
    QLocalSocket* socket = leaving->socket;
    connections_.erase(leaving);
    socket->abort();
    socket->deleteLater();
    return true;
}

void SingleInstance::dropIdleConnections()
{
    while (!connections_.empty() && (!connections_.front().socket || connections_.front().closesAt.hasExpired())) {
        if (QLocalSocket* socket = connections_.front().socket)
            socket->abort();
        connections_.pop_front();
    }
    if (!connections_.empty())
        idleTimer_->start(std::max<qint64>(1, connections_.front().closesAt.remainingTime()));
}

void SingleInstance::read(QLocalSocket* socket)
{
    // Only what fits the limit is ever looked at: a longer message is refused before it is read.
    if (socket->bytesAvailable() > kMessageLimit) {
        socket->abort();
        return;
    }
    const QByteArray received = socket->peek(kMessageLimit + 1);
    const qsizetype end = received.indexOf('\n');
    if (end < 0) {
        if (received.size() >= kMessageLimit)
            socket->abort();
        return;
    }
    const QByteArray line = socket->read(end + 1);
    // The request is answered first and acted on only once the asker confirms that it took the
    // answer: an asker that gave up meanwhile (and said so to the person) never gets a late window.
    if (!socket->property(confirmingProperty).toBool()) {
        if (line != reopenMessage) {
            socket->abort();
            return;
        }
        socket->setProperty(confirmingProperty, true);
        socket->write(okReply);
        if (socket->bytesAvailable() > 0)
            read(socket);
        return;
    }
    if (line != goMessage || socket->bytesAvailable() > 0) {
        socket->abort();
        return;
    }
    emit reopenRequested();
    socket->write(doneReply);
    socket->disconnectFromServer();
}

SingleInstance::Outcome SingleInstance::askHolder(bool sendReopen, const QDeadlineTimer& deadline,
                                                  bool* holderEnding, bool* closedUnanswered)
{
    int error = 0;
    const int descriptor = connectBefore(QFile::encodeName(socketPath_), deadline, &error);
    if (descriptor < 0) {
        switch (error) {
        case ENOENT:
            *holderEnding = true;
            problem_ = QStringLiteral("no socket at %1; it may have been started with another runtime folder (XDG_RUNTIME_DIR)")
                           .arg(socketPath_);
            return Outcome::unreachable;
        case ECONNREFUSED:
            *holderEnding = true;
            problem_ = QStringLiteral("%1: %2").arg(socketPath_, QString::fromLocal8Bit(std::strerror(error)));
            return Outcome::unreachable;
        case EACCES:
        case EPERM:
        case ENAMETOOLONG:
            problem_ = QStringLiteral("%1: %2").arg(socketPath_, QString::fromLocal8Bit(std::strerror(error)));
            return Outcome::unreachable;
        default:
            return Outcome::notResponding;
        }
    }
    QLocalSocket socket;
    if (!socket.setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        return Outcome::notResponding;
    }
    // One line of the answer, or none when the deadline passes or the connection closes first.
    auto readLine = [&](const QByteArray& expected) {
        QByteArray reply;
        while (reply.size() < expected.size()) {
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
            reply += socket.read(expected.size() - reply.size());
        }
        return reply == expected;
    };
    // A launch at login asks for nothing: that the first copy is there is enough.
    if (!sendReopen)
        return Outcome::handedOver;
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())) || !readLine(okReply)) {
        // Closed before it answered: pushed out by a stream of connections, or the holder stopped
        // listening as it began to quit. Asking again tells the two apart.
        *holderEnding = *closedUnanswered = socket.state() == QLocalSocket::UnconnectedState;
        return Outcome::notResponding;
    }
    // Once the confirmation is out, the first copy acts, whatever this copy hears next.
    socket.write(goMessage);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return Outcome::notResponding;
    readLine(doneReply);
    return Outcome::handedOver;
}

} // namespace quillfern
