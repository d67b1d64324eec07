#include "platform/SingleInstance.h"

#include "platform/MainThread.h"
#include "platform/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

namespace quillfern {

namespace {

const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
const QByteArray okReply = QByteArrayLiteral("ok\n");
const QByteArray goMessage = QByteArrayLiteral("go\n");
const QByteArray doneReply = QByteArrayLiteral("done\n");
// Where a connection is: its request answered, the first copy waits for the asker to confirm.
const char* const confirmingProperty = "quillfern.confirming";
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
    if (!makePrivateFolder(QFileInfo(lockFilePath_).absolutePath())) {
        problem_ = QStringLiteral("cannot make the folder of %1").arg(lockFilePath_);
        return Outcome::lockUnavailable;
    }
    // The folder now exists: its canonical path names the socket.
    socketPath_ = socketPath(lockFilePath_, QFileInfo(socketPath_).absolutePath());
    lock_ = std::make_unique<QLockFile>(lockFilePath_);
    // Stale only when the process that made it has gone, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // It names this copy's process and host: the person's own, like everything beside it.
        ::chmod(QFile::encodeName(lockFilePath_).constData(), kPrivateFileMode);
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
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())) || !readLine(okReply))
        return Outcome::notResponding;
    // Once the confirmation is out, the first copy acts, whatever this copy hears next.
    socket.write(goMessage);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return Outcome::notResponding;
    readLine(doneReply);
    return Outcome::handedOver;
}

} // namespace quillfern
