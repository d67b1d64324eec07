#pragma once

#include "services/SecurityScopeAccess.h"
#include "support/CallLog.h"

#include <QHash>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillfern {

// Bookmarks as "bookmark:<url>" bytes; `resolutions` overrides what a bookmark resolves to (none:
// unresolvable). Access starts and stops are counted per URL so tests can check the balance.
class FakeSecurityScopeAccess final : public SecurityScopeAccess {
public:
    QByteArray makeBookmark(const QUrl& url) override
    {
        ++bookmarksMade;
        if (onMakeBookmark)
            onMakeBookmark(url);
        return bookmarkOf(url);
    }
    std::optional<Resolution> resolveBookmark(const QByteArray& bookmark) override
    {
        ++resolutionsAsked;
        if (const auto found = resolutions.constFind(bookmark); found != resolutions.constEnd())
            return *found;
        if (!bookmark.startsWith("bookmark:"))
            return std::nullopt;
        return Resolution{QUrl(QString::fromUtf8(bookmark.mid(9))), false, std::nullopt};
    }
    bool startAccessing(const QUrl& url) override
    {
        ++starts[url];
        CallLog::note(log, "securityScope.startAccessing");
        return grantsAccess;
    }
    void stopAccessing(const QUrl& url) override { ++stops[url]; }

    static QByteArray bookmarkOf(const QUrl& url) { return "bookmark:" + url.toString().toUtf8(); }
    // Starts minus stops over every URL.
    int openAccesses() const
    {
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
};

} // namespace quillfern
