#pragma once

#include "support/PrivateBusPeers.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace quillfern {

class FakePortalRequest;

// Plays the desktop portal's file chooser on a test's private bus: it owns
// org.freedesktop.portal.Desktop on `connection`, takes SaveFile and OpenFile, keeps each call and
// answers it the way `mode` says. The test then answers the request with respond().
class FakeDesktopPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    enum class Mode {
        // Hands out the request object; the answer waits for respond().
        takes,
        // Answers the call with an error.
        refuses,
        // Never answers the call.
        hangs,
    };
    struct Call {
        QString method;
        QString parentWindow;
        QString title;
        QVariantMap options;
        QString handle;
    };

    // False when the name could not be had.
    bool serveOn(QDBusConnection connection);
    ~FakeDesktopPortal() override;

    uint version() const { return chooserVersion; }

    // Sends the Response signal of the last call's request object.
    void respond(uint response, const QStringList& uris = {});

    Mode mode = Mode::takes;
    // The version of the file chooser it plays.
    uint chooserVersion = 4;
    std::vector<Call> calls;
    // Request objects the client closed, by path.
    QStringList closed;

public slots:
    QDBusObjectPath SaveFile(const QString& parentWindow, const QString& title, const QVariantMap& options);
    QDBusObjectPath OpenFile(const QString& parentWindow, const QString& title, const QVariantMap& options);

private:
    QDBusObjectPath take(const QString& method, const QString& parentWindow, const QString& title,
                         const QVariantMap& options);

    std::unique_ptr<QDBusConnection> connection_;
    std::vector<std::unique_ptr<FakePortalRequest>> requests_;
};

// A request object of the fake portal: it notes when the client closes it.
class FakePortalRequest final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    FakePortalRequest(FakeDesktopPortal& portal, QString path)
        : portal_(portal)
        , path_(std::move(path))
    {
    }
public slots:
    void Close() { portal_.closed.append(path_); }

private:
    FakeDesktopPortal& portal_;
    QString path_;
};

// A private bus, a connection on it for the program's side, and the fake portal, which is served
// on a connection of its own once servePortal() is called.
class PortalBus {
public:
    // Starts the bus; on failure returns false with a reason in `error`.
    bool start(QString* error)
    {
        if (!peers.start(error))
            return false;
        client = &peers.connect(QStringLiteral("client"));
        return true;
    }
    bool servePortal() { return portal.serveOn(peers.connect(QStringLiteral("portal"))); }
    // The program's connection, as the live dialogs ask for it.
    std::function<QDBusConnection()> bus()
    {
        return [this] { return *client; };
    }

    PrivateBusPeers peers;
    QDBusConnection* client = nullptr;
    FakeDesktopPortal portal;
};

} // namespace quillfern
