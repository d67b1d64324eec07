#pragma once

#include "platform/MountTable.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillfern {

// The live file probes of the model's dependencies. Each returns at once, never throws, answers
// false for anything it cannot establish, and may be called from any thread.

// In the home Trash (<GenericDataLocation>/Trash/…, below the Trash folder itself) or in a
// volume's Trash (<mount>/.Trash-<uid>/… or <mount>/.Trash/<uid>/…), judged on the path with its
// symbolic links resolved.
bool isInTrash(const QUrl& url);

// While one is open on a thread, isInTrash on that thread answers as without it, but resolves each
// folder's links once, and a file's own name with a single look to learn that it is no link (a name
// that is a link is resolved whole): a reconciliation run asks for every record, nearly all in a
// few folders. What it resolved holds only while it is open, so a link changed afterwards is seen
// by the next. Opened and closed on one thread, one inside another at most.
class TrashCheckBatch {
public:
    TrashCheckBatch();
    ~TrashCheckBatch();
    TrashCheckBatch(const TrashCheckBatch&) = delete;
    TrashCheckBatch& operator=(const TrashCheckBatch&) = delete;

    // The batch open on this thread, if any.
    static TrashCheckBatch* current();
    // resolvedPath(path), with the folder's resolution kept for the batch's length.
    QString resolved(const QString& path);

private:
    TrashCheckBatch* outer_;
    QHash<QString, QString> folders_;
};
// A directory that this process may both list and search.
bool isFolderReachable(const QUrl& url);
// The volume holding the path is mounted: its nearest mount point is reachable, and a path under
// /media/<user>/<name> or /run/media/<user>/<name> is not merely a folder of the volume above.
bool isVolumeMounted(const QUrl& url);
// Whether the path lies on a file system served by another process or machine (FUSE, NFS, SMB,
// 9P...), which can stop answering or go dead while its mount stays: such a folder is looked at
// now and then, since no event says so. Any thread; false when the path cannot be looked at.
bool isServedVolume(const QUrl& url);
// Local files are never placeholders of a cloud drive here; the probes stay injectable.
bool isDatalessFile(const QUrl& url);
bool isUbiquitousItem(const QUrl& url);
// Refused: nothing here can fetch a cloud file.
bool startDownloadingItem(const QUrl& url);
// Something exists at the path; a symbolic link counts by its target.
bool fileExists(const QUrl& url);
// The path's lookup fails because nothing is there (ENOENT, ENOTDIR). A lookup refused or failed
// for another reason (EACCES, EIO, ESTALE) is not absence: the file may only be out of sight.
bool isFileAbsent(const QUrl& url);

// The absolute, clean path with every symbolic link resolved; for a path that does not exist,
// the links of its longest existing ancestor are resolved and the rest appended.
QString resolvedPath(const QString& path);

// The rules behind the probes, on paths and an injected mount table.
bool isTrashPath(const QString& resolved, const std::optional<QString>& resolvedDataHome, const MountPoints& mounts);
bool isVolumeMountedPath(const QString& path, const MountPoints& mounts,
                         const std::function<bool(const QString&)>& isReachable);
bool isReachableFolderPath(const QString& path);

} // namespace quillfern
