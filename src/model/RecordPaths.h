#pragma once

#include <QHash>
#include <QSet>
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
// canonical path and its name, without touching the disk; any other file by the canonical path of
// its folder and its own name (a file that is itself a link is keyed where it lies, as in the
// watched folder). Looks at the disk for a file outside the folder's top: any thread but the main one.
QString recordPathKey(const QUrl& url, const std::optional<WatchFolderPaths>& folder);

// Folders, by standardized path, with their links resolved as canonicalPath resolves them.
using ResolvedFolders = QHash<QString, QString>;

// The folder, by standardized path, whose resolution a file's key needs; empty for a file
// directly in the watched folder, whose key needs none.
QString keyFolderOf(const QUrl& url, const std::optional<WatchFolderPaths>& folder);

// recordPathKey's key formed without touching the disk, for the window's thread, from folders a
// worker resolved. A file whose folder is not among them yet is keyed by the best guess that needs
// no disk: inside the watched folder (at any depth, by standardized path) as if no link lay below
// it, anywhere else by its standardized path; its folder is added to `unresolved` when given.
QString knownRecordPathKey(const QUrl& url, const std::optional<WatchFolderPaths>& folder,
                           const ResolvedFolders& resolved, QSet<QString>* unresolved = nullptr);

// The guess knownRecordPathKey takes for `folderPath` (a standardized path) while it is not resolved.
QString guessedFolderPath(const QString& folderPath, const std::optional<WatchFolderPaths>& folder);

// Resolves the given folders (standardized paths). Looks at the disk: any thread but the main one.
ResolvedFolders resolveFolders(const QSet<QString>& folders);

// Forms recordPathKey's keys on a worker for many files, resolving each of their folders once;
// what it resolved is kept for the window's thread to form the same keys.
class RecordKeyMaker {
public:
    explicit RecordKeyMaker(std::optional<WatchFolderPaths> folder)
        : folder_(std::move(folder))
    {
    }
    QString key(const QUrl& url);
    // The folder of `url` resolved, for a key the window's thread forms later.
    void learn(const QUrl& url);
    const ResolvedFolders& resolved() const { return resolved_; }
    ResolvedFolders takeResolved() { return std::move(resolved_); }

private:
    std::optional<WatchFolderPaths> folder_;
    ResolvedFolders resolved_;
};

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
