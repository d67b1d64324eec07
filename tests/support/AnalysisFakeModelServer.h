#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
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

namespace quillfern::testing {

// One HTTP request as the fake server received it.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray headers;
    QByteArray body;
};

// A scripted HTTP server on 127.0.0.1 (a free port). The handler gives the raw response for each
// request, or none to leave the request unanswered. A flood answers a request with a head and then
// the same piece over and over, from a thread of its own so that it is as fast as the client
// takes it, until the client closes.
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
    {
        server_.listen(QHostAddress::LocalHost, 0);
        port_ = server_.serverPort();
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (auto* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return port_; }
    // Stops listening: later connections are refused.
    void close() { server_.close(); }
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
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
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
            if (floods_.contains(request.path))
                return flood(socket, floods_.value(request.path));
            if (const auto answer = handler_(request)) {
                socket->write(*answer);
                socket->disconnectFromHost();
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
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

    Handler handler_;
    QHash<QByteArray, Flood> floods_;
    std::atomic<qint64> flooded_ = 0;
    std::atomic<int> openFloods_ = 0;
    std::atomic<bool> stopFloods_ = false;
    std::vector<std::thread> floodThreads_;
    QTcpServer server_;
    quint16 port_ = 0;
    QList<ReceivedRequest> requests_;
};

} // namespace quillfern::testing
