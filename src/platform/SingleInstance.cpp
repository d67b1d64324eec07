#include "platform/SingleInstance.h"

#include "platform/MainThread.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace quillfern {

namespace {

const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
const QByteArray okReply = QByteArrayLiteral("ok\n");
// How long a connection may stay without sending its line.
constexpr int idleConnectionMs = 5000;

} // namespace

SingleInstance::SingleInstance(QString lockFilePath, QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , lockFilePath_(std::move(lockFilePath))
    , socketPath_(socketPath(lockFilePath_, runtimeFolder))
{
}

SingleInstance::~SingleInstance() = default;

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

SingleInstance::Outcome SingleInstance::claim(bool sendReopen, std::chrono::milliseconds replyTimeout)
{
    if (!QDir().mkpath(QFileInfo(lockFilePath_).absolutePath())) {
        problem_ = QStringLiteral("cannot make the folder of %1").arg(lockFilePath_);
        return Outcome::lockUnavailable;
    }
    // The folder now exists: its canonical path names the socket.
    socketPath_ = socketPath(lockFilePath_, QFileInfo(socketPath_).absolutePath());
    lock_ = std::make_unique<QLockFile>(lockFilePath_);
    // Stale only when the process that made it has gone, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        listen();
        return Outcome::first;
    }
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    if (error == QLockFile::LockFailedError)
        return askHolder(sendReopen, replyTimeout);
    problem_ = QStringLiteral("cannot create %1").arg(lockFilePath_);
    return Outcome::lockUnavailable;
}

std::unique_ptr<QLockFile> SingleInstance::stopListeningKeepingLock()
{
    delete server_;
    server_ = nullptr;
    return std::move(lock_);
}

void SingleInstance::listen()
{
    // A socket left by a copy that ended without cleaning up: the lock says no copy listens now.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        problem_ = QStringLiteral("cannot listen at %1: %2").arg(socketPath_, server_->errorString());
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept()
{
    assertMainThread();
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(idleConnectionMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    // Only what fits the limit is ever looked at: a longer message is refused before it is read.
    if (socket->bytesAvailable() > kMessageLimit) {
        socket->abort();
        return;
    }
    const QByteArray received = socket->peek(kMessageLimit + 1);
    if (!received.contains('\n')) {
        if (received.size() >= kMessageLimit)
            socket->abort();
        return;
    }
    socket->readAll();
    if (received != reopenMessage) {
        socket->abort();
        return;
    }
    emit reopenRequested();
    socket->write(okReply);
    socket->disconnectFromServer();
}

SingleInstance::Outcome SingleInstance::askHolder(bool sendReopen, std::chrono::milliseconds replyTimeout)
{
    if (!sendReopen)
        return Outcome::handedOver;
    const QDeadlineTimer deadline(replyTimeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
            problem_ = QStringLiteral("no socket at %1; it may have been started with another runtime folder (XDG_RUNTIME_DIR)")
                           .arg(socketPath_);
            return Outcome::unreachable;
        case QLocalSocket::ConnectionRefusedError:
        case QLocalSocket::SocketAccessError:
            problem_ = QStringLiteral("%1: %2").arg(socketPath_, socket.errorString());
            return Outcome::unreachable;
        default:
            return Outcome::notResponding;
        }
    }
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return Outcome::notResponding;
    QByteArray reply;
    while (reply.size() < okReply.size()) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return reply == okReply ? Outcome::handedOver : Outcome::notResponding;
        reply += socket.read(okReply.size() - reply.size());
    }
    return reply == okReply ? Outcome::handedOver : Outcome::notResponding;
}

} // namespace quillfern
