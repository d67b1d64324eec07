/*
 * Shows files selected in the file manager over D-Bus, or shares them by opening a single file
 * directly. The public overloads supply the session bus and QDesktopServices::openUrl, and the
 * inner ones do the work. If the bus is not connected, the folder fallback runs at once. Otherwise
 * it runs only when the asynchronous ShowItems call answers with an error.
 */
#include "platform/RevealInFileManager.h"

#include "platform/MainThread.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>

namespace quillfern {
namespace {

constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
constexpr const char* kInterface = "org.freedesktop.FileManager1";

QUrl folderOf(const QUrl& file)
{
    return file.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

} // namespace

void revealInFileManager(const QList<QUrl>& files)
{
    revealInFileManager(files, QDBusConnection::sessionBus(),
                        [](const QUrl& folder) { return QDesktopServices::openUrl(folder); });
}

void revealInFileManager(const QList<QUrl>& files, const QDBusConnection& bus,
                         std::function<bool(const QUrl&)> openFolder, std::function<void()> onFailure)
{
    assertMainThread();
    if (files.isEmpty())
        return;
    const QUrl folder = folderOf(files.first());
    // Captured by value, so the folder and both callbacks are still held when the reply arrives
    // after this function has returned.
    const auto showFolder = [folder, openFolder = std::move(openFolder), onFailure = std::move(onFailure)] {
        if (!openFolder(folder) && onFailure)
            onFailure();
    };
    if (!bus.isConnected()) {
        showFolder();
        return;
    }
    QStringList uris;
    uris.reserve(files.size());
    for (const QUrl& file : files)
        uris.append(file.toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("ShowItems"));
    // The second argument is a startup notification id; we have none to hand over.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher is the connection's context and deletes itself after its one answer, so nothing
    // else needs to own it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [showFolder](QDBusPendingCallWatcher* finished) {
                         if (QDBusPendingReply<>(*finished).isError())
                             showFolder();
                         finished->deleteLater();
                     });
}

void shareFiles(const QList<QUrl>& files, std::function<void()> onFailure)
{
    shareFiles(files, QDBusConnection::sessionBus(), [](const QUrl& url) { return QDesktopServices::openUrl(url); },
               std::move(onFailure));
}

void shareFiles(const QList<QUrl>& files, const QDBusConnection& bus, std::function<bool(const QUrl&)> open,
                std::function<void()> onFailure)
{
    assertMainThread();
    // An empty list goes on to revealInFileManager, which returns without doing anything.
    if (files.size() == 1) {
        if (!open(files.first()) && onFailure)
            onFailure();
        return;
    }
    revealInFileManager(files, bus, std::move(open), std::move(onFailure));
}

} // namespace quillfern
