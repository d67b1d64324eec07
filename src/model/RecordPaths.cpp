/*
 * Turns file URLs into the path strings used to compare and index records' files. A standardized
 * path is cleaned by its text alone, and a canonical one also goes through resolvedPath. A record
 * path key joins a file's name to its parent folder in resolved form, taken from the watched
 * folder's canonical path, from a ResolvedFolders table, or else guessed by moving paths under the
 * watched folder onto its canonical path. RecordKeyMaker resolves each new parent once and keeps
 * it for later keys.
 */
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
    // A URL that gives no local path stays empty instead of being cleaned.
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

namespace {

// A standardized path split at its last "/": the folder ("/" for a file at the top) and the name;
// none when there is no name.
std::optional<std::pair<QString, QString>> folderAndName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Example: "/a/b.png" gives ("/a", "b.png"), "/b.png" gives ("/", "b.png"), and "/a/" gives
    // none.
    if (slash < 0 || slash + 1 >= path.size())
        return std::nullopt;
    return std::pair(slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1));
}

} // namespace

QString keyFolderOf(const QUrl& url, const std::optional<WatchFolderPaths>& folder)
{
    const auto split = folderAndName(standardizedPath(url));
    // Files directly in the watched folder get no key folder, because knownRecordPathKey builds
    // their keys from the folder's canonical path without resolving anything.
    if (!split || (folder && split->first == folder->standardized))
        return {};
    return split->first;
}

QString guessedFolderPath(const QString& folderPath, const std::optional<WatchFolderPaths>& folder)
{
    if (!folder)
        return folderPath;
    const QString& standardized = folder->standardized;
    if (folderPath == standardized)
        return folder->canonical;
    // Example, with the watched folder "/w" resolving to "/r/w": "/w/sub" becomes "/r/w/sub",
    // while "/wx" is kept as it is because the character after the prefix is not "/". A root
    // folder is excluded because that test could never pass for it.
    if (standardized == QLatin1String("/") || folderPath.size() <= standardized.size()
        || !folderPath.startsWith(standardized) || folderPath.at(standardized.size()) != QLatin1Char('/'))
        return folderPath;
    return pathInFolder(folder->canonical, folderPath.mid(standardized.size() + 1));
}

QString knownRecordPathKey(const QUrl& url, const std::optional<WatchFolderPaths>& folder,
                           const ResolvedFolders& resolved, QSet<QString>* unresolved)
{
    const QString path = standardizedPath(url);
    const auto split = folderAndName(path);
    // A path with no name is its own key.
    if (!split)
        return path;
    const auto& [parent, name] = *split;
    if (folder && parent == folder->standardized)
        return pathInFolder(folder->canonical, name);
    if (const auto found = resolved.constFind(parent); found != resolved.constEnd())
        return pathInFolder(*found, name);
    // Parents missing from `resolved` are reported so the caller can resolve them with
    // resolveFolders and form the keys again.
    if (unresolved)
        unresolved->insert(parent);
    return pathInFolder(guessedFolderPath(parent, folder), name);
}

ResolvedFolders resolveFolders(const QSet<QString>& folders)
{
    ResolvedFolders resolved;
    resolved.reserve(folders.size());
    for (const QString& folder : folders)
        resolved.insert(folder, resolvedPath(folder));
    return resolved;
}

void RecordKeyMaker::learn(const QUrl& url)
{
    const QString parent = keyFolderOf(url, folder_);
    if (!parent.isEmpty() && !resolved_.contains(parent))
        resolved_.insert(parent, resolvedPath(parent));
}

QString RecordKeyMaker::key(const QUrl& url)
{
    learn(url);
    return knownRecordPathKey(url, folder_, resolved_);
}

QString recordPathKey(const QUrl& url, const std::optional<WatchFolderPaths>& folder)
{
    // A throwaway maker, so the parent is resolved afresh on every call.
    return RecordKeyMaker(folder).key(url);
}

bool isInsideFolder(const QString& key, const std::optional<WatchFolderPaths>& folder)
{
    if (!folder)
        return false;
    const QString& canonical = folder->canonical;
    // The folder's own path is never inside it: the key must be longer than the folder's path.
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
    // "." and ".." would name the parent or a folder above it, not a file inside it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QByteArray parent = QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash));
    char resolved[PATH_MAX];
    // A parent that can't be resolved holds nothing to act on.
    if (!::realpath(parent.constData(), resolved))
        return false;
    // The name is appended unresolved, so a link is judged by where it sits, not by where it
    // points.
    return isInsideFolder(pathInFolder(QFile::decodeName(resolved), name), folder);
}

QString folderName(const QUrl& folder)
{
    return QFileInfo(standardizedPath(folder)).fileName();
}

} // namespace quillfern
