#pragma once

#include "services/SecurityScopeAccess.h"

#include <QByteArray>
#include <QSet>

#include <memory>
#include <mutex>

namespace quillfern {

// The records' bookmarks, each resolved at most once a session when it fails: a bookmark that
// found nothing is answered "nothing" at once afterwards. A home restored from a backup leaves
// thousands of records whose bookmarks match nothing, and each failed resolution reads the file's
// whole folder. Everything else passes through to the scope it wraps. Safe from any thread.
// (The watched folder's own bookmark goes to the scope directly: it is tried again when a volume
// comes back.)
class BookmarkFailureMemo final : public SecurityScopeAccess {
public:
    explicit BookmarkFailureMemo(std::shared_ptr<SecurityScopeAccess> scope);

    QByteArray makeBookmark(const QUrl& url) override;
    std::optional<Resolution> resolveBookmark(const QByteArray& bookmark) override;
    std::optional<Recorded> recorded(const QByteArray& bookmark) const override;
    bool startAccessing(const QUrl& url) override;
    void stopAccessing(const QUrl& url) override;

    int rememberedFailures() const;

private:
    std::shared_ptr<SecurityScopeAccess> scope_;
    mutable std::mutex mutex_;
    QSet<QByteArray> failed_;
};

} // namespace quillfern
