#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <optional>
#include <utility>

namespace quillfern::testing {

// One HTTP request as the fake server received it.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray headers;
    QByteArray body;
};

// A scripted HTTP server on 127.0.0.1 (a free port), plain or over TLS. The handler gives the raw
// response for each request, or none to leave the request unanswered. A flood answers a request
// with a head and then the same piece over and over, as fast as the client takes it, until the
// client closes: a plain flood from a thread of its own, a TLS one from the event loop, which
// encrypts.
class FakeModelServer {
public:
    using Handler = std::function<std::optional<QByteArray>(const ReceivedRequest&)>;

    struct Flood {
        QByteArray head;
        QByteArray piece;
    };
    // Holds the kernel's send buffer for a flooding connection to this size.
    static constexpr int kFloodSendBuffer = 64 * 1024;
    // A flood never sends more than this, so a client that does not stop cannot exhaust the machine.
    static constexpr qint64 kFloodLimit = qint64(256) << 20;

    ~FakeModelServer()
    {
        stopFloods_ = true;
        for (auto& thread : floodThreads_)
            thread.join();
    }

    explicit FakeModelServer(Handler handler)
        : handler_(std::move(handler))
        , server_(std::make_unique<QTcpServer>())
    {
        listen();
    }

    // Over TLS with the server certificate and private key given as PEM (an EC key).
    FakeModelServer(Handler handler, const QByteArray& certificatePem, const QByteArray& privateKeyPem)
        : handler_(std::move(handler))
        , tls_(true)
    {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificatePem, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(privateKeyPem, QSsl::Ec, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        // Every connection starts a handshake, also one the client then gives up on.
        QObject::connect(server.get(), &QSslServer::startedEncryptionHandshake, server.get(),
                         [this](QSslSocket*) { ++connections_; });
        server_ = std::move(server);
        listen();
    }

    quint16 port() const { return port_; }
    // The URL of `path` on this server.
    QByteArray url(const QByteArray& path) const
    {
        return (tls_ ? "https" : "http") + QByteArrayLiteral("://127.0.0.1:") + QByteArray::number(port_) + path;
    }
    // Connections accepted so far, whether or not a request came over them.
    int connections() const { return connections_; }
    // Stops listening: later connections are refused.
    void close() { server_->close(); }
    const QList<ReceivedRequest>& requests() const { return requests_; }

    // Requests to `path` get `flood` instead of the handler's answer.
    void floodOn(const QByteArray& path, Flood flood) { floods_.insert(path, std::move(flood)); }
    // Bytes of all floods that the kernel took from the server, and how many floods still send.
    qint64 floodedBytes() const { return flooded_; }
    int openFloods() const { return openFloods_; }

    static QByteArray response(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    void listen()
    {
        server_->listen(QHostAddress::LocalHost, 0);
        port_ = server_->serverPort();
        const auto takePending = [this] {
            while (auto* socket = server_->nextPendingConnection()) {
                // A TLS connection was counted when its handshake began.
                if (!tls_)
                    ++connections_;
                serve(socket);
            }
        };
        // A TLS server announces a connection only once its handshake is done, and only with
        // pendingConnectionAvailable.
        QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), takePending);
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), takePending);
    }

    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        auto read = [this, socket, buffer] {
            *buffer += socket->readAll();
            const auto end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            ReceivedRequest request;
            request.headers = buffer->left(end);
            const auto firstLine = request.headers.left(request.headers.indexOf("\r\n")).split(' ');
            request.method = firstLine.value(0);
            request.path = firstLine.value(1);
            qsizetype length = 0;
            for (const auto& line : request.headers.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            requests_.append(request);
            if (floods_.contains(request.path)) {
                if (tls_)
                    return floodEncrypted(static_cast<QSslSocket*>(socket), floods_.value(request.path));
                return flood(socket, floods_.value(request.path));
            }
            if (const auto answer = handler_(request)) {
                socket->write(*answer);
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, read);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A TLS connection is handed over after its handshake, and the request may have come with it.
        if (socket->bytesAvailable() > 0)
            read();
    }

    void flood(QTcpSocket* socket, const Flood& flood)
    {
        // The thread writes through a descriptor of its own onto the same connection; the socket
        // object stays idle until the connection closes.
        const int fd = ::dup(static_cast<int>(socket->socketDescriptor()));
        if (fd < 0)
            return;
        const int sendBuffer = kFloodSendBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        ++openFloods_;
        floodThreads_.emplace_back([this, fd, head = flood.head, piece = flood.piece] {
            qint64 sent = 0;
            auto sendAll = [&](const QByteArray& bytes) {
                qsizetype offset = 0;
                while (offset < bytes.size() && !stopFloods_) {
                    pollfd wait{fd, POLLOUT, 0};
                    if (::poll(&wait, 1, 100) < 0 || (wait.revents & (POLLERR | POLLHUP)))
                        return false;
                    if (!(wait.revents & POLLOUT))
                        continue;
                    const ssize_t written =
                        ::send(fd, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (written < 0 && (errno == EAGAIN || errno == EINTR))
                        continue;
                    if (written <= 0)
                        return false;
                    offset += written;
                    sent += written;
                    flooded_ += written;
                }
                return offset == bytes.size();
            };
            if (sendAll(head)) {
                while (sent < kFloodLimit && sendAll(piece)) {
                }
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            --openFloods_;
        });
    }

    void floodEncrypted(QSslSocket* socket, const Flood& flood)
    {
        if (flood.piece.isEmpty())
            return;
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kFloodSendBuffer);
        ++openFloods_;
        auto sent = std::make_shared<qint64>(0);
        auto ended = std::make_shared<bool>(false);
        // Keeps a few pieces waiting to be encrypted and sent, no more.
        auto refill = [socket, piece = flood.piece, sent] {
            while (*sent < kFloodLimit && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * piece.size()) {
                socket->write(piece);
                *sent += piece.size();
            }
            if (*sent >= kFloodLimit)
                socket->disconnectFromHost();
        };
        auto end = [this, ended] {
            if (!std::exchange(*ended, true))
                --openFloods_;
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, [this, refill](qint64 written) {
            flooded_ += written;
            refill();
        });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, end);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, end);
        socket->write(flood.head);
        refill();
    }

    Handler handler_;
    bool tls_ = false;
    QHash<QByteArray, Flood> floods_;
    std::atomic<qint64> flooded_ = 0;
    std::atomic<int> openFloods_ = 0;
    std::atomic<bool> stopFloods_ = false;
    std::vector<std::thread> floodThreads_;
    std::unique_ptr<QTcpServer> server_;
    int connections_ = 0;
    quint16 port_ = 0;
    QList<ReceivedRequest> requests_;
};

} // namespace quillfern::testing
