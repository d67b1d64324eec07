// The records' own bookmarks and security-scoped access: for files outside the watched folder, or
// while the folder's access is missing, each record keeps its own way back to its file.

#include "model/AppModel.h"

#include "platform/MainThread.h"

#include <memory>

namespace quillfern {

void AppModel::refreshItemBookmark(std::size_t position, std::optional<QByteArray> fallback)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    const QUuid id = items_[position].id;
    const QUrl url = items_[position].url;
    // Until the new bookmark comes the record keeps a way back to its file, should it be saved.
    if (!items_[position].fileBookmark && fallback)
        writeItemBookmark(position, std::nullopt, std::move(fallback));
    // Made on a worker: the file may lie on a server that stopped answering.
    const std::uint64_t ask = ++lastBookmarkAsk_;
    bookmarkAsks_.insert(id, ask);
    const QPointer<AppModel> self(this);
    auto withinCall = std::make_shared<bool>(true);
    bookmarkLooks_->ask<std::optional<QByteArray>>(
        [scope = dependencies_.securityScope, url]() -> std::optional<QByteArray> {
            try {
                return scope->makeBookmark(url);
            } catch (...) {
                // The record keeps the bookmark it has.
                return std::nullopt;
            }
        },
        this,
        [self, id, url, position, ask, withinCall](std::optional<QByteArray> made) {
            if (self)
                self->landItemBookmark(id, url, position, ask, std::move(made), *withinCall);
        });
    *withinCall = false;
}

void AppModel::landItemBookmark(const QUuid& id, const QUrl& url, std::size_t askedAt, std::uint64_t ask,
                                std::optional<QByteArray> made, bool withinCall)
{
    assertMainThread();
    // A later ask (or a bookmark stored since) is the one that counts.
    if (bookmarkAsks_.value(id) != ask)
        return;
    bookmarkAsks_.remove(id);
    const bool opensAccess = accessAfterBookmark_.remove(id);
    const std::optional<std::size_t> position = indexOfItem(id, askedAt);
    // Renamed or moved meanwhile: the bookmark is of a file the record no longer names, and the
    // record's new place asks for its own access.
    if (!position || items_[*position].url != url)
        return;
    const bool changes = made && made != items_[*position].fileBookmark;
    writeItemBookmark(*position, std::move(made), std::nullopt);
    // The caller's own save came before it; within the call, that save holds it.
    if (changes && !withinCall)
        scheduleSave();
    openAccessAfterBookmark(id, opensAccess, *position);
}

void AppModel::openAccessAfterBookmark(const QUuid& id, bool waited, std::size_t lastKnown)
{
    if (!waited)
        return;
    if (const std::optional<std::size_t> position = indexOfItem(id, lastKnown))
        openItemAccess(*position, std::nullopt);
}

void AppModel::storeItemBookmark(std::size_t position, std::optional<QByteArray> made, std::optional<QByteArray> fallback)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    // Stored now: a bookmark asked for before must not land over it.
    const QUuid id = items_[position].id;
    bookmarkAsks_.remove(id);
    const bool opensAccess = accessAfterBookmark_.remove(id);
    writeItemBookmark(position, std::move(made), std::move(fallback));
    openAccessAfterBookmark(id, opensAccess, position);
}

void AppModel::writeItemBookmark(std::size_t position, std::optional<QByteArray> made, std::optional<QByteArray> fallback)
{
    if (position >= items_.size())
        return;
    ScreenshotItem item = items_[position];
    if (made)
        item.fileBookmark = std::move(made);
    else if (!item.fileBookmark)
        item.fileBookmark = std::move(fallback);
    // Written back in every case, as one change of the record.
    setItem(position, std::move(item));
}

void AppModel::openItemAccess(std::size_t position, const std::optional<QUrl>& knownURL)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    const ScreenshotItem& item = items_[position];
    const QUuid id = item.id;
    const auto held = itemAccess_.constFind(id);
    // Whatever is decided here, a resolution asked for before is not what counts any more.
    accessAsks_.remove(id);
    accessAfterBookmark_.remove(id);

    // The folder's access covers a file inside it, at any depth: the record needs none of its own.
    if (folderAccessURL_ && isInsideFolder(recordPathKey(item.url), watchFolderPaths_)) {
        if (held != itemAccess_.constEnd()) {
            const QUrl url = *held;
            itemAccess_.erase(held);
            dependencies_.securityScope->stopAccessing(url);
        }
        return;
    }
    if (knownURL) {
        beginItemAccess(id, *knownURL);
        return;
    }
    if (held != itemAccess_.constEnd() && (*held == item.url || recordPathKey(*held) == recordPathKey(item.url)))
        return;
    if (!item.fileBookmark)
        return;
    // A bookmark of the record's file is on its way: the one it has may be of the file's old
    // place. Access is opened through the new one when it lands.
    if (bookmarkAsks_.contains(id)) {
        accessAfterBookmark_.insert(id);
        return;
    }
    // Resolved on a worker: the file may lie on a server that stopped answering. A renewed
    // bookmark is not kept here; reconciliation stores it.
    const std::uint64_t ask = ++lastBookmarkAsk_;
    accessAsks_.insert(id, ask);
    const QPointer<AppModel> self(this);
    bookmarkLooks_->ask<std::optional<QUrl>>(
        [scope = dependencies_.securityScope, bookmark = *item.fileBookmark]() -> std::optional<QUrl> {
            try {
                if (const auto resolution = scope->resolveBookmark(bookmark))
                    return resolution->url;
            } catch (...) {
                // Not resolvable: no access is opened.
            }
            return std::nullopt;
        },
        this,
        [self, id, url = item.url, position, ask](const std::optional<QUrl>& resolved) {
            if (self)
                self->landItemAccess(id, url, position, ask, resolved);
        });
}

void AppModel::landItemAccess(const QUuid& id, const QUrl& url, std::size_t askedAt, std::uint64_t ask,
                              const std::optional<QUrl>& resolved)
{
    assertMainThread();
    if (accessAsks_.value(id) != ask)
        return;
    accessAsks_.remove(id);
    const std::optional<std::size_t> position = indexOfItem(id, askedAt);
    if (!resolved || !position)
        return;
    // Renamed or moved meanwhile: its new place asks for its own access.
    const ScreenshotItem& item = items_[*position];
    if (item.url != url)
        return;
    // The folder opened meanwhile may cover it now.
    if (folderAccessURL_ && isInsideFolder(recordPathKey(item.url), watchFolderPaths_))
        return;
    beginItemAccess(id, *resolved);
}

bool AppModel::beginItemAccess(const QUuid& id, const QUrl& url)
{
    assertMainThread();
    if (const auto held = itemAccess_.constFind(id); held != itemAccess_.constEnd()) {
        if (*held == url)
            return true;
        const QUrl previous = *held;
        itemAccess_.erase(held);
        dependencies_.securityScope->stopAccessing(previous);
    }
    if (!dependencies_.securityScope->startAccessing(url))
        return false;
    itemAccess_.insert(id, url);
    return true;
}

} // namespace quillfern
