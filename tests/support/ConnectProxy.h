#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace quillfern::testing {

// A small HTTPS proxy on 127.0.0.1 (a free port), run by the test's event loop: it reads one
// "CONNECT host:port" request, records its target, opens the tunnel to that target when the target
// is a loopback address (and answers 502 otherwise), then copies bytes both ways untouched. With
// `refuses`, every request gets "403 Forbidden", as a proxy that wants credentials it was not given.
class ConnectProxy {
public:
    explicit ConnectProxy(bool refuses = false)
        : refuses_(refuses)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection())
                serve(client);
        });
    }

    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    // The "host:port" of every CONNECT request, in order.
    const QList<QByteArray>& targets() const { return targets_; }

private:
    void serve(QTcpSocket* client)
    {
        auto head = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
            if (head->endsWith("\r\n\r\n")) // the tunnel carries the rest
                return;
            *head += client->readAll();
            if (!head->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> words = head->left(head->indexOf("\r\n")).split(' ');
            const QByteArray target = words.value(1);
            targets_.append(target);
            const qsizetype colon = target.lastIndexOf(':');
            const QHostAddress host(QString::fromLatin1(target.left(colon)));
            if (refuses_ || words.value(0) != "CONNECT" || colon < 0 || !host.isLoopback()) {
                client->write(refuses_ ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
                                       : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            *head = head->left(head->indexOf("\r\n\r\n") + 4);
            tunnel(client, host, target.mid(colon + 1).toUShort());
        });
    }

    static void tunnel(QTcpSocket* client, const QHostAddress& host, quint16 port)
    {
        auto* upstream = new QTcpSocket(client);
        QPointer<QTcpSocket> weakClient(client);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
        upstream->connectToHost(host, port);
    }

    QTcpServer server_;
    bool refuses_ = false;
    QList<QByteArray> targets_;
};

} // namespace quillfern::testing
