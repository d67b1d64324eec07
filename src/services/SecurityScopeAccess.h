#pragma once

#include "platform/FolderLook.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// Durable references to files and folders that survive a rename, and the access bracket around
// their use. Start and stop calls are balanced by the callers.
class SecurityScopeAccess {
public:
    struct Resolution {
        QUrl url;
        // The reference no longer described the item exactly (it was renamed or recreated).
        bool isStale = false;
        // For a stale reference: a fresh one of `url`, when it could be made.
        std::optional<QByteArray> refreshedBookmark;
    };

    // What a bookmark says of its item when it was made, read without looking at the disk.
    struct Recorded {
        QString path;
        // The item's volume and inode; for a folder, the identity that tells it from another
        // folder later found at its path.
        FolderIdentity identity;
        bool isDirectory = false;
        // The folder that held the item, when recorded: it tells the folder the item was made in
        // from another folder later found at that folder's path.
        std::optional<FolderIdentity> parent;
    };

    virtual ~SecurityScopeAccess() = default;

    // Throws FileSystemError when the item cannot be examined.
    virtual QByteArray makeBookmark(const QUrl& url) = 0;
    // None when the data does not resolve to an item; never mounts anything, never asks the person.
    virtual std::optional<Resolution> resolveBookmark(const QByteArray& bookmark) = 0;
    // None for data that is no bookmark, or a kind of bookmark that records nothing readable.
    virtual std::optional<Recorded> recorded(const QByteArray&) const { return std::nullopt; }
    virtual bool startAccessing(const QUrl& url) = 0;
    virtual void stopAccessing(const QUrl& url) = 0;
};

} // namespace quillfern
