#include "model/RecordPaths.h"

#include "watcher/FileProbes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>

namespace quillfern {

std::optional<WatchFolderPaths> WatchFolderPaths::of(const std::optional<QUrl>& folder)
{
    if (!folder)
        return std::nullopt;
    return WatchFolderPaths{standardizedPath(*folder), canonicalPath(*folder)};
}

QString standardizedPath(const QUrl& url)
{
    const QString path = url.adjusted(QUrl::NormalizePathSegments).toLocalFile();
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

QString canonicalPath(const QUrl& url)
{
    return resolvedPath(standardizedPath(url));
}

QString pathInFolder(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString recordPathKey(const QUrl& url, const std::optional<WatchFolderPaths>& folder)
{
    const QString path = standardizedPath(url);
    if (folder) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0 && slash + 1 < path.size()) {
            const QStringView parent = slash == 0 ? QStringView(u"/") : QStringView(path).left(slash);
            if (parent == folder->standardized)
                return pathInFolder(folder->canonical, path.mid(slash + 1));
        }
    }
    return resolvedPath(path);
}

bool isInsideFolder(const QString& key, const std::optional<WatchFolderPaths>& folder)
{
    if (!folder)
        return false;
    const QString& canonical = folder->canonical;
    if (canonical.endsWith(QLatin1Char('/')))
        return key.size() > canonical.size() && key.startsWith(canonical);
    return key.size() > canonical.size() + 1 && key.startsWith(canonical) && key.at(canonical.size()) == QLatin1Char('/');
}

bool liesInsideWatchedFolder(const QUrl& url, const std::optional<WatchFolderPaths>& folder)
{
    if (!folder)
        return false;
    // The path as the file system reads it, ".." after a link included: cleaning it by its text
    // first would judge another folder than the one an action reaches.
    const QString path = url.toLocalFile();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QByteArray parent = QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash));
    char resolved[PATH_MAX];
    // A parent that can't be resolved holds nothing to act on.
    if (!::realpath(parent.constData(), resolved))
        return false;
    return isInsideFolder(pathInFolder(QFile::decodeName(resolved), name), folder);
}

QString folderName(const QUrl& folder)
{
    return QFileInfo(standardizedPath(folder)).fileName();
}

} // namespace quillfern
