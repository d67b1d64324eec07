#include "imaging/ImageReplacement.h"

#include "imaging/ImageOperations.h"
#include "platform/FileSystemError.h"
#include "records/OperationError.h"
#include "services/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

namespace {

// A folder held open by its descriptor, so that every name below is looked up in that one folder.
class OpenFolder {
public:
    explicit OpenFolder(const QString& path)
        : path_(path)
        , fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw FileSystemError{errno, path};
    }
    ~OpenFolder() { ::close(fd_); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // 0, or the errno of the refusal.
    int exchange(const ImageReplacementCalls& calls, const QString& a, const QString& b) const
    {
        const QByteArray first = QFile::encodeName(a);
        const QByteArray second = QFile::encodeName(b);
        const int result = calls.exchange ? calls.exchange(fd_, first.constData(), second.constData())
                                          : ::renameat2(fd_, first.constData(), fd_, second.constData(), RENAME_EXCHANGE);
        return result == 0 ? 0 : errno;
    }
    // Names are what an interruption keeps only once the folder itself is on the disk.
    void sync() const { ::fsync(fd_); }
    // Our own hidden file: what stops its removal does not matter.
    void removeQuietly(const QString& name) const { ::unlinkat(fd_, QFile::encodeName(name).constData(), 0); }
    QString pathOf(const QString& name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
    int fd_;
};

// The file systems that cannot swap two names say so with one of these.
bool isExchangeRefused(int code)
{
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM;
}

void reach(const ImageReplacementCalls& calls, ReplacementStep step)
{
    if (calls.reached)
        calls.reached(step);
}

bool isMissing(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

// The stamp of the file at the path, which must be the record's own regular file as it was read.
FileStamp ownFile(const QString& path, const ImageReplacementRequest& request)
{
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp) {
        if (isMissing(path))
            throw FileSystemError{ENOENT, path};
        throw OperationError::unreadable;
    }
    if (request.expected && *stamp != *request.expected)
        throw OperationError::unreadable;
    if (request.identity && !isStampOf(request.identity, *stamp))
        throw OperationError::unreadable;
    return *stamp;
}

} // namespace

void replaceImageFile(const ImageReplacementRequest& request, FileOperations& files, const ImageReplacementCalls& calls)
{
    if (!request.url.isLocalFile())
        throw FileSystemError{EINVAL, request.url.toString()};
    const QString path = QDir::cleanPath(request.url.toLocalFile());
    const FileStamp before = ownFile(path, request);
    const QString type = ImageOperations::imageType(request.url);
    const QByteArray data = ImageOperations::encode(ImageOperations::crop(request.image, request.crop), type,
                                                    ImageOperations::replacementQuality(path, type));

    const QFileInfo file(path);
    const OpenFolder folder(file.absolutePath());
    const QUrl hiddenUrl = ImageOperations::writeReplacementFile(data, request.url, &QUuid::createUuid, true);
    const QString hidden = hiddenUrl.fileName();
    reach(calls, ReplacementStep::written);

    const int refusal = request.identity ? folder.exchange(calls, hidden, file.fileName()) : EINVAL;
    if (refusal == 0) {
        folder.sync();
        reach(calls, ReplacementStep::exchanged);
        const auto undo = [&] {
            // Only once the original is back at its path is the hidden file the new image again.
            if (folder.exchange(calls, hidden, file.fileName()) == 0) {
                folder.sync();
                folder.removeQuietly(hidden);
            }
        };
        // Another program put a file at the path between the check and the swap: it goes back.
        const std::optional<FileStamp> swapped = FileStamp::of(folder.pathOf(hidden));
        if (!swapped || !swapped->isSameFile(before)) {
            undo();
            throw OperationError::unreadable;
        }
        try {
            files.trashItem(hiddenUrl);
        } catch (...) {
            undo();
            throw;
        }
        reach(calls, ReplacementStep::trashed);
        return;
    }
    if (!isExchangeRefused(refusal)) {
        folder.removeQuietly(hidden);
        throw FileSystemError{refusal, path};
    }

    // No exchange here: for a moment the path is empty, and the start-up clean-up finishes the
    // replacement when an interruption falls into it.
    std::optional<QUrl> trashed;
    try {
        trashed = files.trashItem(request.url);
    } catch (...) {
        folder.removeQuietly(hidden);
        throw;
    }
    reach(calls, ReplacementStep::trashed);
    try {
        files.moveItem(hiddenUrl, request.url);
    } catch (...) {
        const std::exception_ptr cause = std::current_exception();
        folder.removeQuietly(hidden);
        // The screenshot goes back where it was, when the Trash said where it went.
        bool restored = false;
        if (trashed) {
            try {
                files.restoreFromTrash(*trashed, request.url);
                restored = true;
            } catch (...) {
            }
        }
        if (!restored)
            throw OriginalLeftInTrash{cause};
        throw;
    }
}

std::vector<QUuid> finishInterruptedReplacements(const QString& folderPath, const std::vector<ReplacementOwner>& records,
                                                 FileOperations& files, const ImageReplacementCalls& calls)
{
    const QString cleanFolder = QDir::cleanPath(folderPath);
    const QStringList leftovers =
        QDir(cleanFolder).entryList({QLatin1String(ImageOperations::kReplacementPrefix) + QLatin1Char('*')},
                                    QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (leftovers.isEmpty())
        return {};
    std::vector<ReplacementOwner> inFolder;
    for (const ReplacementOwner& record : records) {
        if (QFileInfo(record.path).absolutePath() == cleanFolder)
            inFolder.push_back(record);
    }

    const OpenFolder folder(cleanFolder);
    std::vector<QUuid> finished;
    for (const QString& hidden : leftovers) {
        const QString hiddenPath = folder.pathOf(hidden);
        const QUrl hiddenUrl = QUrl::fromLocalFile(hiddenPath);
        // A link or anything else under the name is not what a replacement writes.
        const std::optional<FileStamp> stamp = FileStamp::of(hiddenPath);
        if (!stamp)
            continue;
        try {
            const auto owner = std::find_if(inFolder.begin(), inFolder.end(), [&](const ReplacementOwner& record) {
                return isStampOf(record.identity, *stamp);
            });
            if (owner != inFolder.end()) {
                // The old image after the swap: the new one holds the record's path.
                const QUrl url = QUrl::fromLocalFile(owner->path);
                if (isMissing(owner->path)) {
                    files.moveItem(hiddenUrl, url);
                    continue;
                }
                try {
                    files.trashItem(hiddenUrl);
                    finished.push_back(owner->id);
                } catch (...) {
                    if (folder.exchange(calls, hidden, QFileInfo(owner->path).fileName()) == 0) {
                        folder.sync();
                        folder.removeQuietly(hidden);
                    }
                }
                continue;
            }
            const QString extension = QFileInfo(hidden).suffix();
            std::vector<const ReplacementOwner*> empty;
            for (const ReplacementOwner& record : inFolder) {
                if (QFileInfo(record.path).suffix().compare(extension, Qt::CaseInsensitive) == 0 && isMissing(record.path))
                    empty.push_back(&record);
            }
            if (empty.size() == 1) {
                // The original went to the Trash before the new image was moved in.
                files.moveItem(hiddenUrl, QUrl::fromLocalFile(empty.front()->path));
                finished.push_back(empty.front()->id);
                continue;
            }
            // Written but never swapped in: the record's own file is still at its path.
            folder.removeQuietly(hidden);
        } catch (...) {
            // Left for the next start; the record's file is not touched.
        }
    }
    return finished;
}

} // namespace quillfern
