#pragma once

#include "platform/FolderLook.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// Where the watched folder's durable reference is kept.
inline const QString kStagingFolderBookmarkKey = QStringLiteral("quillfern.staging-folder-bookmark");

class WatchFolderStore {
public:
    virtual ~WatchFolderStore() = default;

    // What a load finds, found without storing anything: `renewed` is the reference to keep in
    // place of `from`, the one stored when the look began.
    struct Found {
        std::optional<QUrl> folder;
        std::optional<QByteArray> renewed;
        QByteArray from;
    };

    // The watched folder, or none when nothing is stored or it does not resolve; a renewed
    // reference is stored. It looks at the disk: the model calls findFolder on a worker instead.
    virtual std::optional<QUrl> loadFolder() = 0;
    // loadFolder's look at the disk, which stores nothing: safe on a worker, where a folder on a
    // server that stopped answering holds it, never the window.
    virtual Found findFolder() { return Found{loadFolder(), std::nullopt, {}}; }
    // Stores what findFolder renewed, unless another reference was stored meanwhile. Main thread.
    virtual void keepRenewed(const Found&) {}
    // Stores a reference to the chosen folder; throws when the reference cannot be made.
    virtual void saveFolder(const QUrl& folder) = 0;
    // saveFolder's look at the disk, which stores nothing: safe on a worker, where a folder on a
    // server that stopped answering holds it, never the window. Throws as saveFolder does; the
    // reference made goes to keepReference.
    virtual std::optional<QByteArray> makeReference(const QUrl& folder)
    {
        saveFolder(folder);
        return std::nullopt;
    }
    // Stores what makeReference made. Main thread.
    virtual void keepReference(const std::optional<QByteArray>&) {}
    // The identity of the folder the stored reference was made for, when it records one. Main thread.
    virtual std::optional<FolderIdentity> folderIdentity() { return std::nullopt; }
    // Where the folder was when the stored reference was made, read without looking at the disk
    // (a load may then find it renamed); none when that is not recorded. Main thread.
    virtual std::optional<QUrl> recordedFolder() { return std::nullopt; }
};

} // namespace quillfern
