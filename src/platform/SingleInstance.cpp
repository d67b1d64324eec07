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
    lock_.reset();
    bool holderEnding = false;
    const Outcome asked = askHolder(sendReopen, replyTimeout, &holderEnding);
    // The holder has stopped listening but not yet let go of the lock: it is quitting, and writes
    // its records before it ends. This launch starts once it has.
    if (holderEnding && waitForLock(endingCopyWait)) {
        problem_.clear();
        return Outcome::first;
    }
    return asked;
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
    // A few at a time: a stream of connections must not keep the window's thread from everything
    // else. The notifier fires again on the next turn while the queue holds more.
    for (int taken = 0; listenDescriptor_ >= 0 && taken < kAcceptsPerTurn;) {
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
        makeRoom();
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void SingleInstance::makeRoom()
{
    std::erase_if(connections_, [](const Connection& connection) {
        return !connection.socket || connection.socket->state() != QLocalSocket::ConnectedState;
    });
    if (int(connections_.size()) < kConnectionLimit)
        return;
    // A launch writes its request as it connects, so it is answered before the next connections
    // come in: the oldest one that has asked for nothing makes room, so that a stream of silent
    // connections cannot push a launch out. Only when every one has asked does the oldest go.
    auto leaving = std::find_if(connections_.begin(), connections_.end(), [](const Connection& connection) {
        return !connection.socket->property(confirmingProperty).toBool();
    });
    if (leaving == connections_.end())
        leaving = connections_.begin();
    QLocalSocket* socket = leaving->socket;
    connections_.erase(leaving);
    socket->abort();
    socket->deleteLater();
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

SingleInstance::Outcome SingleInstance::askHolder(bool sendReopen, std::chrono::milliseconds replyTimeout,
                                                  bool* holderEnding)
{
    const QDeadlineTimer deadline(replyTimeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
            *holderEnding = true;
            problem_ = QStringLiteral("no socket at %1; it may have been started with another runtime folder (XDG_RUNTIME_DIR)")
                           .arg(socketPath_);
            return Outcome::unreachable;
        case QLocalSocket::ConnectionRefusedError:
            *holderEnding = true;
            problem_ = QStringLiteral("%1: %2").arg(socketPath_, socket.errorString());
            return Outcome::unreachable;
        case QLocalSocket::SocketAccessError:
            problem_ = QStringLiteral("%1: %2").arg(socketPath_, socket.errorString());
            return Outcome::unreachable;
        default:
            return Outcome::notResponding;
        }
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
        // Closed before it answered: the holder stopped listening as it began to quit.
        *holderEnding = socket.state() == QLocalSocket::UnconnectedState;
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
