/*
 * Carries out the FileOperations calls on the local file system. Each URL is turned into a cleaned
 * local path and passed as encoded bytes to a FreedesktopTrash or to moveWithoutReplacing, and any
 * path that comes back is turned into a file URL again. A new FreedesktopTrash is built for every
 * call from the live environment, with the stored system calls swapped in, so calls injected by
 * tests reach the Trash as well. An occupied destination on restore or move is rethrown as
 * OperationError::destinationExists, and other FileSystemErrors pass through unchanged.
 */
#include "services/LiveFileOperations.h"

#include "platform/FileSystemError.h"
#include "platform/FreedesktopTrash.h"
#include "platform/NoReplaceMove.h"
#include "records/OperationError.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cerrno>

namespace quillfern {

namespace {

// A URL that is not a local file throws EINVAL. cleanPath removes "." and ".." parts and doubled
// slashes, so "/a/./b/../c" becomes "/a/c".
QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        throw FileSystemError{EINVAL, url.toString()};
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

FreedesktopTrash LiveFileOperations::trash() const
{
    FreedesktopTrash::Environment environment = FreedesktopTrash::Environment::live();
    environment.calls = calls_;
    environment.writeCalls = writeCalls_;
    return FreedesktopTrash(std::move(environment));
}

std::optional<QUrl> LiveFileOperations::trashItem(const QUrl& url)
{
    return QUrl::fromLocalFile(QFile::decodeName(trash().trash(QFile::encodeName(localPath(url)))));
}

std::optional<QUrl> LiveFileOperations::trashItemAs(const QUrl& url, const QUrl& original)
{
    return QUrl::fromLocalFile(QFile::decodeName(
        trash().trashAs(QFile::encodeName(localPath(url)), QFile::encodeName(localPath(original)))));
}

void LiveFileOperations::restoreFromTrash(const QUrl& trashed, const QUrl& destination)
{
    const QString from = localPath(trashed);
    const QString to = localPath(destination);
    try {
        trash().restore(QFile::encodeName(from), QFile::encodeName(to));
    } catch (const FileSystemError& error) {
        if (error.isDestinationExists())
            throw OperationError::destinationExists;
        throw;
    }
}

void LiveFileOperations::moveItem(const QUrl& source, const QUrl& destination)
{
    const QString from = localPath(source);
    const QString to = localPath(destination);
    // Paths are compared after cleaning, so moving "/a/b" to "/a/./b" does nothing and cannot fail
    // as an occupied destination.
    if (from == to)
        return;
    try {
        moveWithoutReplacing(from, to, calls_);
    } catch (const FileSystemError& error) {
        if (error.isDestinationExists())
            throw OperationError::destinationExists;
        throw;
    }
}

void LiveFileOperations::sweepInterruptedTrashing(const std::vector<QUrl>& folders)
{
    std::vector<QByteArray> paths;
    paths.reserve(folders.size());
    for (const QUrl& folder : folders) {
        // Folders that are not local files are skipped without error, whereas localPath would
        // throw for them.
        if (folder.isLocalFile())
            paths.push_back(QFile::encodeName(QDir::cleanPath(folder.toLocalFile())));
    }
    trash().sweepInterrupted(paths);
}

// Each local URL is mapped to the items the Trash lists for its cleaned path. Non-local URLs and
// URLs with no trashed items are left out of the result.
QHash<QUrl, std::vector<QUrl>> LiveFileOperations::trashedFrom(const std::vector<QUrl>& urls)
{
    const auto pathOf = [](const QUrl& url) { return QFile::encodeName(QDir::cleanPath(url.toLocalFile())); };
    std::vector<QByteArray> paths;
    paths.reserve(urls.size());
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.push_back(pathOf(url));
    }
    const std::map<QByteArray, std::vector<QByteArray>> trashed = trash().trashedFrom(paths);
    QHash<QUrl, std::vector<QUrl>> found;
    for (const QUrl& url : urls) {
        const auto items = url.isLocalFile() ? trashed.find(pathOf(url)) : trashed.end();
        if (items == trashed.end())
            continue;
        std::vector<QUrl>& itemURLs = found[url];
        // A URL given twice gets one copy of its items because the list is cleared before it is
        // filled again.
        itemURLs.clear();
        for (const QByteArray& item : items->second)
            itemURLs.push_back(QUrl::fromLocalFile(QFile::decodeName(item)));
    }
    return found;
}

void LiveFileOperations::removeItem(const QUrl& url)
{
    const QString path = localPath(url);
    // errno is read right after the failing unlink, before any other call can change it.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw FileSystemError{errno, path};
}

} // namespace quillfern
