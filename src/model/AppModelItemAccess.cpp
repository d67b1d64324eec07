// The records' own bookmarks and security-scoped access: for files outside the watched folder, or
// while the folder's access is missing, each record keeps its own way back to its file.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "platform/MainThread.h"

#include <exception>

namespace quillfern {

void AppModel::refreshItemBookmark(std::size_t position, std::optional<QByteArray> fallback)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    std::optional<QByteArray> made;
    try {
        made = dependencies_.securityScope->makeBookmark(items_[position].url);
    } catch (const FileSystemError&) {
        // The record keeps the bookmark it has, below.
    } catch (const std::exception&) {
        // As above: a service that fails otherwise still leaves the record as it was.
    }
    storeItemBookmark(position, std::move(made), std::move(fallback));
}

void AppModel::storeItemBookmark(std::size_t position, std::optional<QByteArray> made, std::optional<QByteArray> fallback)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    ScreenshotItem item = items_[position];
    if (made)
        item.fileBookmark = std::move(made);
    else if (!item.fileBookmark)
        item.fileBookmark = std::move(fallback);
    // Written back in every case, as one change of the record.
    if (position < items_.size() && items_[position].id == item.id)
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
    // A renewed bookmark is not kept here; reconciliation stores it.
    const auto resolution = dependencies_.securityScope->resolveBookmark(*item.fileBookmark);
    if (!resolution)
        return;
    beginItemAccess(id, resolution->url);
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
