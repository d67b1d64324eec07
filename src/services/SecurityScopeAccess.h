#pragma once

#include <QByteArray>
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

    virtual ~SecurityScopeAccess() = default;

    // Throws FileSystemError when the item cannot be examined.
    virtual QByteArray makeBookmark(const QUrl& url) = 0;
    // None when the data does not resolve to an item; never mounts anything, never asks the person.
    virtual std::optional<Resolution> resolveBookmark(const QByteArray& bookmark) = 0;
    virtual bool startAccessing(const QUrl& url) = 0;
    virtual void stopAccessing(const QUrl& url) = 0;
};

} // namespace quillfern
