#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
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
// request, or none to leave the request unanswered.
class FakeModelServer {
public:
    using Handler = std::function<std::optional<QByteArray>(const ReceivedRequest&)>;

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
            if (const auto answer = handler_(request)) {
                socket->write(*answer);
                socket->disconnectFromHost();
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    Handler handler_;
    QTcpServer server_;
    quint16 port_ = 0;
    QList<ReceivedRequest> requests_;
};

} // namespace quillfern::testing
