#pragma once

#include "platform/FolderLook.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// Where the watched folder's durable reference is kept.
inline const QString kStagingFolderBookmarkKey = QStringLiteral("quillfern.staging-folder-bookmark");

class WatchFolderStore {
public:
    virtual ~WatchFolderStore() = default;

    // The watched folder, or none when nothing is stored or it does not resolve. Main thread.
    virtual std::optional<QUrl> loadFolder() = 0;
    // Stores a reference to the chosen folder; throws when the reference cannot be made.
    virtual void saveFolder(const QUrl& folder) = 0;
    // The identity of the folder the stored reference was made for, when it records one. Main thread.
    virtual std::optional<FolderIdentity> folderIdentity() { return std::nullopt; }
    // Where the folder was when the stored reference was made, read without looking at the disk
    // (a load may then find it renamed); none when that is not recorded. Main thread.
    virtual std::optional<QUrl> recordedFolder() { return std::nullopt; }
};

} // namespace quillfern
