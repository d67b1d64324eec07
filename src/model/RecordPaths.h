#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// The watched folder's path as given and with its symbolic links resolved.
struct WatchFolderPaths {
    QString standardized;
    QString canonical;

    // None without a folder.
    static std::optional<WatchFolderPaths> of(const std::optional<QUrl>& folder);

    friend bool operator==(const WatchFolderPaths&, const WatchFolderPaths&) = default;
};

// The local path of a file URL with "." and ".." resolved and no trailing "/"; touches no file.
QString standardizedPath(const QUrl& url);

// The standardized path with every symbolic link resolved; for a file that does not exist, the
// links of its longest existing ancestor are resolved and the rest appended, so a vanished file
// keeps the canonical form of its folder. Stops on a link loop; never fails. Any thread.
QString canonicalPath(const QUrl& url);

// `name` inside `folder`, with one "/" between them also when the folder is "/".
QString pathInFolder(const QString& folder, const QString& name);

// Where the model knows a file: the same for every way of writing a path inside the watched
// folder. A file directly inside the folder (by standardized path) is keyed by the folder's
// canonical path and its name, without touching the disk; any other file by its canonical path.
QString recordPathKey(const QUrl& url, const std::optional<WatchFolderPaths>& folder);

// The key lies inside the watched folder, at any depth.
bool isInsideFolder(const QString& key, const std::optional<WatchFolderPaths>& folder);

// The file at `url` lies inside the watched folder, at any depth, once its parent folder is
// resolved as the file system resolves it (links, and ".." after them); the file's own name is kept
// as it is, so a link in the folder is judged where it lies, not where it points. False without a
// folder or when the parent can't be resolved. Looks at the disk: any thread but the main one.
bool liesInsideWatchedFolder(const QUrl& url, const std::optional<WatchFolderPaths>& folder);

// A folder's name as texts show it: the last component of its standardized path, unchanged.
QString folderName(const QUrl& folder);

} // namespace quillfern
