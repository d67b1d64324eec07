/*
 * Gives every call a fresh domain from the factory, so nothing is cached between calls.
 * currentFolder passes the domain's raw value, the home folder and the domain's default folder to
 * resolveScreenshotFolder, which accepts a stored folder only when it exists on disk. setLocation
 * writes a value and syncs it; when the sync fails, it writes back the value read before and syncs
 * again. isSameFolder compares two file URLs after links are resolved, so two spellings of one
 * folder match.
 */
#include "services/LiveScreenshotLocationProvider.h"

#include "platform/UserDatabase.h"
#include "watcher/FileProbes.h"

#include <QDir>
#include <QFileInfo>

namespace quillfern {

namespace {

// Cleaning drops doubled and trailing slashes and . or .. parts, so a default folder is spelled
// the way a resolved value is.
QUrl folderUrl(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

} // namespace

std::optional<QUrl> resolveScreenshotFolder(const std::optional<QString>& value, const std::optional<QString>& homeFolder,
                                            const std::optional<QString>& fallback,
                                            const std::function<bool(const QString&)>& isExistingDirectory)
{
    // Without a home folder even the fallback is withheld.
    if (!homeFolder)
        return std::nullopt;
    const std::optional<QUrl> fallbackUrl = fallback ? std::optional<QUrl>(folderUrl(*fallback)) : std::nullopt;
    if (!value)
        return fallbackUrl;
    QString text = value->trimmed();
    if (text.startsWith(QLatin1String("file://"))) {
        const QUrl url(text);
        if (!url.isValid() || !url.isLocalFile())
            return fallbackUrl;
        text = url.toLocalFile();
    }
    if (text.isEmpty())
        return fallbackUrl;
    // Example with home /home/a: "~" gives /home/a and "~/Shots" gives /home/a/Shots, while
    // "~other/x" stays as written and, not starting with '/', gives the fallback.
    QString path;
    if (text == QLatin1String("~"))
        path = *homeFolder;
    else if (text.startsWith(QLatin1String("~/")))
        path = *homeFolder + QLatin1Char('/') + text.mid(2);
    else
        path = text;
    if (!path.startsWith(QLatin1Char('/')))
        return fallbackUrl;
    const QString clean = QDir::cleanPath(path);
    // The caller supplies the check; currentFolder uses QFileInfo::isDir. The fallback itself is
    // returned without this check.
    if (isExistingDirectory(clean))
        return QUrl::fromLocalFile(clean);
    return fallbackUrl;
}

bool isSameFolder(const QUrl& first, const QUrl& second)
{
    // Two URLs that are not both local files never match, even when they are equal.
    if (!first.isLocalFile() || !second.isLocalFile())
        return false;
    return resolvedPath(first.toLocalFile()) == resolvedPath(second.toLocalFile());
}

LiveScreenshotLocationProvider::LiveScreenshotLocationProvider()
    : LiveScreenshotLocationProvider(&currentScreenshotLocationDomain, &homeFolderOfCurrentUser)
{
}

LiveScreenshotLocationProvider::LiveScreenshotLocationProvider(DomainFactory domain, HomeFolder homeFolder)
    : domain_(std::move(domain))
    , homeFolder_(std::move(homeFolder))
{
}

std::optional<QUrl> LiveScreenshotLocationProvider::currentFolder()
{
    const auto domain = domain_();
    const std::optional<QString> home = homeFolder_();
    // The default folder is read only when a home is known, because without one no answer is given
    // anyway.
    const std::optional<QString> fallback = home ? domain->defaultFolder() : std::nullopt;
    return resolveScreenshotFolder(domain->read(), home, fallback, [](const QString& path) {
        return QFileInfo(path).isDir();
    });
}

bool LiveScreenshotLocationProvider::hasLocationSetting() const
{
    return domain_()->hasSetting();
}

std::optional<QString> LiveScreenshotLocationProvider::rawLocation()
{
    return domain_()->read();
}

bool LiveScreenshotLocationProvider::canChangeLocation() const
{
    return domain_()->writable();
}

bool LiveScreenshotLocationProvider::setLocation(const std::optional<QString>& path)
{
    const auto domain = domain_();
    if (!domain->writable())
        return false;
    // Read before writing, so a failed sync can put back exactly what was stored, including having
    // no setting at all.
    const std::optional<QString> kept = domain->read();
    const auto store = [&](const std::optional<QString>& value) {
        if (!value)
            domain->remove();
        // A folder is stored the way the tool stores it, as a file URL; any other value (an undo's
        // raw value) goes back exactly as it was.
        else if (value->startsWith(QLatin1Char('/')))
            domain->set(QUrl::fromLocalFile(QDir::cleanPath(*value)).toString());
        else
            domain->set(*value);
    };
    store(path);
    if (domain->sync())
        return true;
    // The second sync's result is not checked: the call reports false either way.
    if (kept)
        domain->set(*kept);
    else
        domain->remove();
    (void)domain->sync();
    return false;
}

} // namespace quillfern
