#include "services/BookmarkFailureMemo.h"

namespace quillfern {

BookmarkFailureMemo::BookmarkFailureMemo(std::shared_ptr<SecurityScopeAccess> scope)
    : scope_(std::move(scope))
{
}

QByteArray BookmarkFailureMemo::makeBookmark(const QUrl& url)
{
    return scope_->makeBookmark(url);
}

std::optional<SecurityScopeAccess::Resolution> BookmarkFailureMemo::resolveBookmark(const QByteArray& bookmark)
{
    {
        const std::lock_guard lock(mutex_);
        if (failed_.contains(bookmark))
            return std::nullopt;
    }
    std::optional<Resolution> resolution = scope_->resolveBookmark(bookmark);
    if (!resolution) {
        const std::lock_guard lock(mutex_);
        failed_.insert(bookmark);
    }
    return resolution;
}

// What a bookmark says of its item is read from the data alone, so a failed resolution changes
// nothing of it: the folder a file was made in still tells an away file from a deleted one.
std::optional<SecurityScopeAccess::Recorded> BookmarkFailureMemo::recorded(const QByteArray& bookmark) const
{
    return scope_->recorded(bookmark);
}

bool BookmarkFailureMemo::startAccessing(const QUrl& url)
{
    return scope_->startAccessing(url);
}

void BookmarkFailureMemo::stopAccessing(const QUrl& url)
{
    scope_->stopAccessing(url);
}

int BookmarkFailureMemo::rememberedFailures() const
{
    const std::lock_guard lock(mutex_);
    return int(failed_.size());
}

} // namespace quillfern
