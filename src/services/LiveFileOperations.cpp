#include "services/LiveFileOperations.h"

#include "platform/FileSystemError.h"
#include "platform/NoReplaceMove.h"
#include "records/OperationError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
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
    const QString path = localPath(url);
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        throw FileSystemError{errno, path};
    // Qt 6.4 cannot make the home Trash when its parent folder is missing, and then moves the
    // file into "files" below the working directory and reports success. Making the folders first
    // keeps it on its path; a relative answer is still treated as the failure it is.
    const QString homeTrash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    QDir().mkpath(homeTrash + QStringLiteral("/files"));
    QDir().mkpath(homeTrash + QStringLiteral("/info"));
    QFile file(path);
    errno = 0;
    if (!file.moveToTrash()) {
        // Qt keeps no errno of its own; the failing call's is the best account there is.
        const int code = errno != 0 ? errno : EIO;
        throw FileSystemError{code, path};
    }
    const QString trashed = file.fileName();
    if (QDir::isRelativePath(trashed)) {
        const QString misplaced = QDir::current().absoluteFilePath(trashed);
        try {
            moveWithoutReplacing(misplaced, path);
        } catch (const FileSystemError&) {
            throw FileSystemError{EIO, misplaced};
        }
        throw FileSystemError{EIO, path};
    }
    // After the move the file object names the item's place in the Trash.
    if (trashed == path)
        return std::nullopt;
    return QUrl::fromLocalFile(trashed);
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
