#pragma once

#include "services/SecurityScopeAccess.h"
#include "support/CallLog.h"

#include <QHash>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

namespace quillfern {

// Bookmarks as "bookmark:<url>" bytes; `resolutions` overrides what a bookmark resolves to (none:
// unresolvable). Access starts and stops are counted per URL so tests can check the balance.
// Safe to call from a worker (reconciliation and downloads call it off the main thread); a test
// reads the counts after the work has ended.
class FakeSecurityScopeAccess final : public SecurityScopeAccess {
public:
    QByteArray makeBookmark(const QUrl& url) override
    {
        const std::lock_guard lock(mutex);
        ++bookmarksMade;
        CallLog::note(log, "securityScope.makeBookmark");
        if (onMakeBookmark)
            onMakeBookmark(url);
        return bookmarkOf(url);
    }
    std::optional<Resolution> resolveBookmark(const QByteArray& bookmark) override
    {
        const std::lock_guard lock(mutex);
        ++resolutionsAsked;
        if (const auto found = resolutions.constFind(bookmark); found != resolutions.constEnd())
            return *found;
        if (!bookmark.startsWith("bookmark:"))
            return std::nullopt;
        return Resolution{QUrl(QString::fromUtf8(bookmark.mid(9))), false, std::nullopt};
    }
    bool startAccessing(const QUrl& url) override
    {
        const std::lock_guard lock(mutex);
        ++starts[url];
        CallLog::note(log, "securityScope.startAccessing");
        return grantsAccess;
    }
    void stopAccessing(const QUrl& url) override
    {
        const std::lock_guard lock(mutex);
        ++stops[url];
        CallLog::note(log, "securityScope.stopAccessing");
    }

    static QByteArray bookmarkOf(const QUrl& url) { return "bookmark:" + url.toString().toUtf8(); }
    // Starts minus stops over every URL.
    int openAccesses() const
    {
        const std::lock_guard lock(mutex);
        int open = 0;
        for (const int count : starts)
            open += count;
        for (const int count : stops)
            open -= count;
        return open;
    }

    QHash<QByteArray, std::optional<Resolution>> resolutions;
    // Throw from here to make makeBookmark fail.
    std::function<void(const QUrl&)> onMakeBookmark;
    bool grantsAccess = true;
    int bookmarksMade = 0;
    int resolutionsAsked = 0;
    QHash<QUrl, int> starts;
    QHash<QUrl, int> stops;
    CallLog* log = nullptr;
    mutable std::mutex mutex;
};

} // namespace quillfern
