#include "imaging/ImageReplacement.h"

#include "imaging/ImageOperations.h"
#include "imaging/MoveJournal.h"
#include "platform/FileSystemError.h"
#include "platform/NoReplaceMove.h"
#include "records/FilenameRules.h"
#include "records/OperationError.h"
#include "services/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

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
    int fd() const { return fd_; }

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
        throw OperationError::changedSinceRead;
    if (request.identity && !isStampOf(request.identity, *stamp))
        throw OperationError::unreadable;
    return *stamp;
}


// The prefix and the record's id: the name every hidden file of one replacement starts with.
QString replacementStem(const QUuid& id)
{
    return QLatin1String(ImageOperations::kReplacementPrefix) + id.toString(QUuid::WithoutBraces).toUpper();
}

// Writes the record's empty journal and puts its name on the disk before anything else happens.
void writeJournal(const OpenFolder& folder, const QString& name)
{
    const QString path = folder.pathOf(name);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw FileSystemError{errno, path};
    const int synced = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (synced != 0 && code != EINVAL && code != EROFS && code != ENOTSUP) {
        ::unlink(QFile::encodeName(path).constData());
        throw FileSystemError{code, path};
    }
    folder.sync();
}

// Removes a file only when it is what the journal always is: an empty regular file.
void removeIfEmptyFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        ::unlink(encoded.constData());
}

// One leftover of the hidden prefix, taken apart: the record it names and whether it is the
// journal or an image. None for a name not made by a replacement.
struct ReplacementLeftover {
    QString name;
    QUuid id;
    bool journal = false;

    static std::optional<ReplacementLeftover> of(const QString& name)
    {
        const qsizetype prefix = qsizetype(qstrlen(ImageOperations::kReplacementPrefix));
        constexpr qsizetype kUuidLength = 36;
        const QString rest = name.mid(prefix);
        const QUuid id = QUuid::fromString(QStringView(rest).left(kUuidLength));
        if (rest.size() < kUuidLength || id.isNull())
            return std::nullopt;
        const QString tail = rest.mid(kUuidLength);
        if (!tail.isEmpty() && (!tail.startsWith(QLatin1Char('.')) || tail.size() == 1 || tail.mid(1).contains(QLatin1Char('.'))))
            return std::nullopt;
        return ReplacementLeftover{name, id, tail.isEmpty()};
    }
};

// A leftover that belongs to no journaled replacement: the person's Trash takes it under a name
// they can see, and restores it there. Left for the next start when the Trash refuses.
void trashUnderVisibleName(const OpenFolder& folder, const QString& name, FileOperations& files)
{
    const QString visible = name.mid(1);
    try {
        files.trashItemAs(QUrl::fromLocalFile(folder.pathOf(name)), QUrl::fromLocalFile(folder.pathOf(visible)));
    } catch (...) {
    }
}

} // namespace

QString replacementJournalPath(const QString& screenshotPath, const QUuid& id)
{
    return QFileInfo(QDir::cleanPath(screenshotPath)).absolutePath() + QLatin1Char('/') + replacementStem(id);
}

void removeReplacementJournal(const QString& journalPath)
{
    removeIfEmptyFile(journalPath);
}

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
    const QString journal = replacementStem(request.id);
    writeJournal(folder, journal);
    // Every way out but success and the original left in place by a refusal forgets the journal:
    // nothing is left for a start to settle.
    bool keepsJournal = false;
    const auto dropJournal = qScopeGuard([&] {
        if (!keepsJournal)
            removeIfEmptyFile(folder.pathOf(journal));
    });
    reach(calls, ReplacementStep::journaled);
    const QUuid id = request.id;
    const QUrl hiddenUrl = ImageOperations::writeReplacementFile(data, request.url, [id] { return id; }, true);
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
            } else {
                // The swap stands: a start finishes it from the journal.
                keepsJournal = true;
            }
        };
        // Another program put a file at the path between the check and the swap: it goes back.
        const std::optional<FileStamp> swapped = FileStamp::of(folder.pathOf(hidden));
        if (!swapped || !swapped->isSameFile(before)) {
            undo();
            throw OperationError::changedSinceRead;
        }
        try {
            files.trashItemAs(hiddenUrl, request.url);
        } catch (...) {
            undo();
            throw;
        }
        keepsJournal = true;
        reach(calls, ReplacementStep::trashed);
        return;
    }
    if (!isExchangeRefused(refusal)) {
        folder.removeQuietly(hidden);
        throw FileSystemError{refusal, path};
    }

    // No exchange here: for a moment the path is empty, and the start-up clean-up finishes the
    // replacement from the journal when an interruption falls into it.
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
        // The screenshot goes back where it was, when the Trash said where it went. The new image
        // stays until then: a restore cut short can leave the empty stand-in that reserved the
        // name, and a start then moves the new image over it rather than leave the path empty.
        bool restored = false;
        if (trashed) {
            try {
                files.restoreFromTrash(*trashed, request.url);
                restored = true;
            } catch (...) {
            }
        }
        folder.removeQuietly(hidden);
        if (!restored)
            throw OriginalLeftInTrash{cause};
        throw;
    }
    keepsJournal = true;
}

namespace {

// Settles one record's journaled replacement; true when its path now holds the new image.
bool settleJournaled(const OpenFolder& folder, const ReplacementOwner& owner, const std::vector<QString>& images,
                     FileOperations& files, const ImageReplacementCalls& calls)
{
    const QUrl url = QUrl::fromLocalFile(owner.path);
    const QString screenshotName = QFileInfo(owner.path).fileName();
    bool newImageInPlace = false;
    for (const QString& hidden : images) {
        const QString hiddenPath = folder.pathOf(hidden);
        const QUrl hiddenUrl = QUrl::fromLocalFile(hiddenPath);
        // A link or anything else under the name is not what a replacement writes.
        const std::optional<FileStamp> stamp = FileStamp::of(hiddenPath);
        if (!stamp)
            continue;
        try {
            if (isStampOf(owner.identity, *stamp)) {
                // The old image after the swap: the new one holds the record's path.
                if (isMissing(owner.path)) {
                    files.moveItem(hiddenUrl, url);
                    continue;
                }
                try {
                    files.trashItemAs(hiddenUrl, url);
                    newImageInPlace = true;
                } catch (...) {
                    if (folder.exchange(calls, hidden, screenshotName) == 0) {
                        folder.sync();
                        folder.removeQuietly(hidden);
                    }
                }
                continue;
            }
            // The new image. The record's own file still at its path: it was never swapped in.
            const std::optional<FileStamp> atPath = FileStamp::of(owner.path);
            if (atPath && isStampOf(owner.identity, *atPath)) {
                folder.removeQuietly(hidden);
                continue;
            }
            if (isMissing(owner.path)) {
                // The original went to the Trash before the new image was moved in.
                files.moveItem(hiddenUrl, url);
                newImageInPlace = true;
                continue;
            }
            if (atPath && atPath->size == 0) {
                // The empty stand-in that reserved the name for the move that was cut short.
                if (::renameat(folder.fd(), QFile::encodeName(hidden).constData(), folder.fd(),
                               QFile::encodeName(screenshotName).constData())
                    == 0) {
                    folder.sync();
                    newImageInPlace = true;
                }
                continue;
            }
            // Something else holds the path: the crop is kept where the person can find it.
            trashUnderVisibleName(folder, hidden, files);
        } catch (...) {
            // Left for the next start; the record's file is not touched.
        }
    }
    if (images.empty()) {
        // Nothing hidden is left: a whole file at the path that is not the one the record knew is
        // the new image, swapped in before the record's new identity was saved.
        const std::optional<FileStamp> atPath = FileStamp::of(owner.path);
        newImageInPlace = atPath && atPath->size > 0 && !isStampOf(owner.identity, *atPath);
    }
    return newImageInPlace;
}

} // namespace

std::vector<QUuid> finishInterruptedReplacements(const QString& folderPath, const std::vector<ReplacementOwner>& records,
                                                 FileOperations& files, const ImageReplacementCalls& calls)
{
    const QString cleanFolder = QDir::cleanPath(folderPath);
    const QStringList names =
        QDir(cleanFolder).entryList({QLatin1String(ImageOperations::kReplacementPrefix) + QLatin1Char('*')},
                                    QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (names.isEmpty())
        return {};
    const OpenFolder folder(cleanFolder);

    // Each record's journal and images, in the order the names came.
    struct Group {
        QUuid id;
        bool journal = false;
        std::vector<QString> images;
    };
    std::vector<Group> groups;
    for (const QString& name : names) {
        const std::optional<ReplacementLeftover> leftover = ReplacementLeftover::of(name);
        if (!leftover) {
            trashUnderVisibleName(folder, name, files);
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.id == leftover->id; });
        if (group == groups.end())
            group = groups.insert(groups.end(), Group{leftover->id, false, {}});
        if (leftover->journal)
            group->journal = true;
        else
            group->images.push_back(name);
    }

    std::vector<QUuid> finished;
    for (const Group& group : groups) {
        const auto owner = std::find_if(records.begin(), records.end(), [&](const ReplacementOwner& record) {
            return record.id == group.id && QFileInfo(record.path).absolutePath() == cleanFolder;
        });
        const QString journal = folder.pathOf(replacementStem(group.id));
        if (owner == records.end() || !group.journal) {
            // No replacement of a record here wrote these: they are kept in the Trash.
            for (const QString& image : group.images)
                trashUnderVisibleName(folder, image, files);
            if (group.journal) {
                removeIfEmptyFile(journal);
                if (QFileInfo::exists(journal))
                    trashUnderVisibleName(folder, replacementStem(group.id), files);
            }
            continue;
        }
        if (settleJournaled(folder, *owner, group.images, files, calls))
            finished.push_back(owner->id);
        else if (std::none_of(group.images.begin(), group.images.end(),
                              [&](const QString& image) { return QFileInfo::exists(folder.pathOf(image)); }))
            removeIfEmptyFile(journal);
    }
    return finished;
}

std::vector<QString> foldersWithInterruptedSteps(const std::vector<ReplacementOwner>& records, const QString& except)
{
    const QString skipped = QDir::cleanPath(except);
    std::vector<QString> folders;
    for (const ReplacementOwner& record : records) {
        const QString folder = QFileInfo(QDir::cleanPath(record.path)).absolutePath();
        if (folder == skipped || std::find(folders.begin(), folders.end(), folder) != folders.end())
            continue;
        const QString renaming = folder + QLatin1Char('/') + QLatin1String(kRenamingPrefix)
            + record.id.toString(QUuid::WithoutBraces).toUpper();
        if (!isMissing(replacementJournalPath(record.path, record.id)) || !isMissing(renaming)
            || !isMissing(reservationNotePath(record.path)) || !isMissing(moveJournalPath(folder, record.id)))
            folders.push_back(folder);
    }
    return folders;
}

void finishInterruptedRenames(const QString& folderPath, const std::vector<ReplacementOwner>& records, FileOperations& files)
{
    const QString cleanFolder = QDir::cleanPath(folderPath);
    const QStringList names = QDir(cleanFolder).entryList({QLatin1String(kRenamingPrefix) + QLatin1Char('*')},
                                                          QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (names.isEmpty())
        return;
    const OpenFolder folder(cleanFolder);
    for (const QString& name : names) {
        const std::optional<FileStamp> stamp = FileStamp::of(folder.pathOf(name));
        if (!stamp)
            continue;
        const QUuid id = QUuid::fromString(QStringView(name).mid(qsizetype(qstrlen(kRenamingPrefix))));
        const auto owner = std::find_if(records.begin(), records.end(), [&](const ReplacementOwner& record) {
            return !id.isNull() && record.id == id && QFileInfo(record.path).absolutePath() == cleanFolder;
        });
        if (owner != records.end() && isMissing(owner->path) && (!owner->identity || isStampOf(owner->identity, *stamp))) {
            // Cut short before the file took its new name: the record still names the old one.
            try {
                files.moveItem(QUrl::fromLocalFile(folder.pathOf(name)), QUrl::fromLocalFile(owner->path));
            } catch (...) {
            }
            continue;
        }
        trashUnderVisibleName(folder, name, files);
    }
}

} // namespace quillfern
