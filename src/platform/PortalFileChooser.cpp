#include "platform/PortalFileChooser.h"

#include "platform/FileDialogChoice.h"
#include "platform/MainThread.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWidget>

#include <unistd.h>

namespace quillfern {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// The portal takes a folder as bytes ending in a zero byte.
QByteArray portalPath(const QString& path)
{
    QByteArray bytes = QFile::encodeName(QDir::cleanPath(path));
    bytes.append('\0');
    return bytes;
}

// The document portal hands out paths in a store that exists for this session only; a screenshot
// moved there, or a watched folder there, would be lost to its record at the next login.
bool isInDocumentStore(const QString& path)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/") + QString::number(getuid());
    const QString store = QDir::cleanPath(runtime) + QStringLiteral("/doc/");
    return QDir::cleanPath(path).startsWith(store);
}

} // namespace

PortalFileChooser::PortalFileChooser(QDBusConnection bus, std::chrono::milliseconds callTimeout)
    : bus_(std::move(bus))
    , callTimeout_(callTimeout)
{
}

PortalFileChooser::~PortalFileChooser()
{
    // The portal's dialog would otherwise stay up with nobody to take its answer.
    if (pending_ && !pending_->handle.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(QLatin1String(kPortalService), pending_->handle,
                                                      QLatin1String(kRequestInterface), QStringLiteral("Close")));
    stopListening();
}

void PortalFileChooser::probe(const QDBusConnection& bus, std::chrono::milliseconds timeout, std::function<void(uint)> done)
{
    assertMainThread();
    if (!bus.isConnected()) {
        done(0);
        return;
    }
    // Reading the chooser's version asks for the service and its interface in one step; a portal
    // without a file chooser has no such property.
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QString::fromLatin1(kChooserInterface) << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(timeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<QDBusVariant> reply(*finished);
                         done(reply.isError() ? 0u : reply.value().variant().toUInt());
                     });
}

QString PortalFileChooser::parentWindowHandle(const QWidget* window)
{
    assertMainThread();
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    const QWidget* top = window->window();
    if (!top->testAttribute(Qt::WA_WState_Created))
        return {};
    return QStringLiteral("x11:") + QString::number(static_cast<quint64>(top->winId()), 16);
}

PortalFileChooser::Answer PortalFileChooser::answerOf(uint response, const QVariantMap& results)
{
    if (response != 0)
        return {Answer::Kind::cancelled, {}, {}};
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty())
        return {Answer::Kind::cancelled, {}, {}};
    const QUrl url(uris.first(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || !QDir::isAbsolutePath(url.toLocalFile())
        || isInDocumentStore(url.toLocalFile()))
        return {Answer::Kind::refused, url, {}};
    // The path's bytes as the portal sent them: decoding them as text would turn a name that is
    // not UTF-8 into another name.
    const QByteArray path = FileDialogChoice::cleanPath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return {Answer::Kind::chosen, QUrl::fromLocalFile(QFile::decodeName(path)), path};
}

void PortalFileChooser::saveFile(const QString& parentWindow, const SaveRequest& request, Done done)
{
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    if (!request.acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    options.insert(QStringLiteral("current_name"), request.name);
    if (!request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), portalPath(request.folder));
    ask(QStringLiteral("SaveFile"), parentWindow, request.title, std::move(options), std::move(done));
}

void PortalFileChooser::openFolder(const QString& parentWindow, const FolderRequest& request, Done done)
{
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("directory"), true);
    options.insert(QStringLiteral("multiple"), false);
    if (!request.acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    if (!request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), portalPath(request.folder));
    ask(QStringLiteral("OpenFile"), parentWindow, request.title, std::move(options), std::move(done));
}

void PortalFileChooser::cancel()
{
    assertMainThread();
    if (!pending_)
        return;
    if (!pending_->handle.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(QLatin1String(kPortalService), pending_->handle,
                                                      QLatin1String(kRequestInterface), QStringLiteral("Close")));
    finish(pending_->generation, {Answer::Kind::cancelled, {}, {}});
}

void PortalFileChooser::ask(const QString& method, const QString& parentWindow, const QString& title,
                            QVariantMap options, Done done)
{
    assertMainThread();
    cancel();
    const quint64 generation = ++generation_;
    pending_ = Pending{generation, {}, {}, std::move(done)};
    if (!bus_.isConnected()) {
        finish(generation, {Answer::Kind::failed, {}, {}});
        return;
    }
    // The request object's path follows from our bus name and the token; listening there before
    // the call leaves no moment in which a quick answer could pass unheard. Tokens are unique in the
    // process, not only in this chooser: a request another chooser left open must never share the
    // new one's path.
    static quint64 requests = 0;
    const QString token = QStringLiteral("quillfern%1_%2").arg(QCoreApplication::applicationPid()).arg(++requests);
    QString sender = bus_.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    options.insert(QStringLiteral("handle_token"), token);
    pending_->handle = expected;
    listenOn(expected);

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       QLatin1String(kChooserInterface), method);
    call << parentWindow << title << options;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, static_cast<int>(callTimeout_.count())), this);
    const QPointer<PortalFileChooser> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, generation](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // The request may have been answered, closed or replaced meanwhile.
        if (!self || !self->pending_ || self->pending_->generation != generation)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply(*finished);
        if (reply.isError()) {
            self->finish(generation, {Answer::Kind::failed, {}, {}});
            return;
        }
        self->pending_->portal = finished->reply().service();
        // A portal older than the token option makes up its own path.
        const QString handle = reply.value().path();
        if (handle != self->pending_->handle) {
            self->pending_->handle = handle;
            self->listenOn(handle);
        }
    });
}

void PortalFileChooser::listenOn(const QString& handle)
{
    stopListening();
    // No sender named here: naming the portal's service would make Qt look its owner up with a
    // call that waits. The sender is checked against the portal that took the request instead.
    if (bus_.connect(QString(), handle, QLatin1String(kRequestInterface), QStringLiteral("Response"), this,
                     SLOT(takeResponse(uint, QVariantMap, QDBusMessage))))
        listening_ = handle;
}

void PortalFileChooser::stopListening()
{
    if (listening_.isEmpty())
        return;
    bus_.disconnect(QString(), listening_, QLatin1String(kRequestInterface), QStringLiteral("Response"), this,
                    SLOT(takeResponse(uint, QVariantMap, QDBusMessage)));
    listening_.clear();
}

void PortalFileChooser::takeResponse(uint response, const QVariantMap& results, const QDBusMessage& message)
{
    assertMainThread();
    // The bus keeps one sender's messages in order, so the portal's answer to the call comes before
    // its Response; a Response from anyone else, or before that, is not the portal's.
    if (!pending_ || pending_->portal.isEmpty() || message.service() != pending_->portal)
        return;
    finish(pending_->generation, answerOf(response, results));
}

void PortalFileChooser::finish(quint64 generation, const Answer& answer)
{
    if (!pending_ || pending_->generation != generation)
        return;
    Done done = std::move(pending_->done);
    pending_.reset();
    stopListening();
    if (done)
        done(answer);
}

} // namespace quillfern
