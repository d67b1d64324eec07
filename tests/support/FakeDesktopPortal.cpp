/*
 * Implements the fake portal's D-Bus side. serveOn exports this object at the portal's object path
 * and claims its service name. SaveFile and OpenFile both go through take, which records the call
 * and then answers as mode says. respond emits the Response signal on the newest call's request
 * path, and the destructor unregisters the name, the object and every request object.
 */
#include "FakeDesktopPortal.h"

#include <QDBusMessage>

namespace quillfern {

bool FakeDesktopPortal::serveOn(QDBusConnection connection)
{
    // Kept in a member so take, respond and the destructor use the same connection; serveOn must
    // run before any call arrives or respond is used, since both dereference it.
    connection_ = std::make_unique<QDBusConnection>(connection);
    return connection_->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
           && connection_->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    // Nothing was registered when serveOn never ran.
    if (!connection_)
        return;
    connection_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    connection_->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    for (const auto& request : requests_)
        connection_->unregisterObject(request->objectName());
}

QDBusObjectPath FakeDesktopPortal::SaveFile(const QString& parentWindow, const QString& title, const QVariantMap& options)
{
    return take(QStringLiteral("SaveFile"), parentWindow, title, options);
}

QDBusObjectPath FakeDesktopPortal::OpenFile(const QString& parentWindow, const QString& title, const QVariantMap& options)
{
    return take(QStringLiteral("OpenFile"), parentWindow, title, options);
}

QDBusObjectPath FakeDesktopPortal::take(const QString& method, const QString& parentWindow, const QString& title,
                                        const QVariantMap& options)
{
    // The request object's path as a portal makes it: the caller's unique name without its colon,
    // dots as underscores, and the caller's token.
    QString sender = message().service().mid(1);
    // For example, a unique name :1.42 with handle_token t7 gives
    // /org/freedesktop/portal/desktop/request/1_42/t7.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                               .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    calls.push_back({method, parentWindow, title, options, handle});
    switch (mode) {
    case Mode::takes: {
        auto request = std::make_unique<FakePortalRequest>(*this, handle);
        request->setObjectName(handle);
        // Registered on the portal's connection at the very path returned, so the client can call
        // Close on it and listen for its Response.
        connection_->registerObject(handle, request.get(), QDBusConnection::ExportAllSlots);
        requests_.push_back(std::move(request));
        return QDBusObjectPath(handle);
    }
    case Mode::refuses:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no file chooser today"));
        return {};
    case Mode::hangs:
        // The reply is held back and never sent, so the caller waits until its own timeout.
        setDelayedReply(true);
        return {};
    }
    return {};
}

void FakeDesktopPortal::respond(uint response, const QStringList& uris)
{
    QVariantMap results;
    // With no uris, the results map stays empty rather than holding an empty list.
    if (!uris.isEmpty())
        results.insert(QStringLiteral("uris"), uris);
    // Only the most recent call's request path is answered, whichever method made it.
    QDBusMessage signal = QDBusMessage::createSignal(calls.back().handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    signal << response << results;
    connection_->send(signal);
}

} // namespace quillfern
