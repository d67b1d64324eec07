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

QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        throw FileSystemError{EINVAL, url.toString()};
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

std::optional<QUrl> LiveFileOperations::trashItem(const QUrl& url)
{
    const FreedesktopTrash trash(FreedesktopTrash::Environment::live());
    return QUrl::fromLocalFile(QFile::decodeName(trash.trash(QFile::encodeName(localPath(url)))));
}

void LiveFileOperations::restoreFromTrash(const QUrl& trashed, const QUrl& destination)
{
    const QString from = localPath(trashed);
    const QString to = localPath(destination);
    try {
        FreedesktopTrash(FreedesktopTrash::Environment::live()).restore(QFile::encodeName(from), QFile::encodeName(to));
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
    if (from == to)
        return;
    try {
        moveWithoutReplacing(from, to);
    } catch (const FileSystemError& error) {
        if (error.isDestinationExists())
            throw OperationError::destinationExists;
        throw;
    }
}

void LiveFileOperations::removeItem(const QUrl& url)
{
    const QString path = localPath(url);
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw FileSystemError{errno, path};
}

} // namespace quillfern
