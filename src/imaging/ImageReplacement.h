#pragma once

#include "platform/FileStamp.h"
#include "platform/VolumeKey.h"
#include "records/FileIdentity.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

class FileOperations;

// The points of a replacement after which an interruption leaves its own state on disk.
enum class ReplacementStep {
    // The record's journal (".quillfern-replacing-<record id>", empty) is on the disk: from here on
    // a start after an interruption knows that this record's replacement was under way.
    journaled,
    // The new image is complete beside the original, under a hidden name.
    written,
    // The two have swapped names and the folder is synced: the old image has the hidden name.
    exchanged,
    // The old image is in the Trash (where the exchange was refused: the path is empty until the
    // hidden file is moved in).
    trashed,
};

// The system call of the exchange and a hook at every step; empty members take the kernel's call
// and no hook. Tests refuse the exchange, or end the process at a step.
struct ImageReplacementCalls {
    // renameat2(folderFd, a, folderFd, b, RENAME_EXCHANGE)
    std::function<int(int folderFd, const char* a, const char* b)> exchange;
    std::function<void(ReplacementStep)> reached;
};

// The record's identity names the file of the stamp (same volume and inode).
inline bool isStampOf(const std::optional<FileIdentity>& identity, const FileStamp& stamp)
{
    return identity && identity->volume && isSameVolume(*identity->volume, stamp.volume) && identity->file == stamp.inode;
}

// What a worker needs to put a crop in place of a screenshot's image: values only.
struct ImageReplacementRequest {
    // The record whose image is replaced: every hidden file of the replacement carries its id.
    QUuid id;
    QUrl url;
    QImage image;
    QRectF crop;
    // The file as it was when `image` was read from it; a file that changed since is not replaced.
    std::optional<FileStamp> expected;
    // The record's identity: the file at the path must be that file. Without one the exchange is
    // not used, since nothing could tell the two files apart after an interruption.
    std::optional<FileIdentity> identity;
};

// Replaces the image in the file at `request.url` by the crop of `request.image`. Blocks; any
// thread but the main one.
// - The file at the path must be a regular file, the record's own and unchanged since it was
//   read: one changed since (or put at the path while the new image was written) throws
//   OperationError::changedSinceRead, anything else (a folder, a FIFO, another file)
//   OperationError::unreadable, without touching it.
// - First the record's journal is written beside it (see replacementJournalPath); it stays after
//   a success until the record's new identity is saved (the caller removes it then, with
//   removeReplacementJournal), so that a start after an interruption binds the record to the new
//   image. Every failure removes it again.
// - The crop is encoded in the file's type (a JPEG at replacementQuality), written beside it as
//   ".quillfern-replacing-<record id>.<ext>" with its mode and owner, swapped in with
//   renameat2(RENAME_EXCHANGE) so that the path always holds a whole image, the folder synced, and
//   the old image moved to the Trash under the screenshot's own name and path, so that a file
//   manager's Restore puts it back where it was.
// - Where the file system refuses the exchange: the old order. The file goes to the Trash, then
//   the new one is moved in; a failed move brings the old one back from the Trash.
// - Every failure leaves no hidden file and the original at its path (but for
//   OriginalLeftInTrash), and is thrown: the crop's and the encoding's OperationError, the file
//   system's and the Trash's errors as they came.
// Thrown where the exchange was refused, the new image could not be moved in and the original not
// brought back from the Trash either: the original is in the Trash. `cause` is the move's failure.
struct OriginalLeftInTrash {
    std::exception_ptr cause;
};

void replaceImageFile(const ImageReplacementRequest& request, FileOperations& files,
                      const ImageReplacementCalls& calls = {});

// A record as the start-up clean-up sees it.
struct ReplacementOwner {
    QUuid id;
    QString path;
    std::optional<FileIdentity> identity;
};

// The journal of a replacement of record `id` whose screenshot is at `screenshotPath`: an empty
// file ".quillfern-replacing-<ID>" beside it.
QString replacementJournalPath(const QString& screenshotPath, const QUuid& id);
// Removes the journal once the record's new identity is on the disk. Only an empty regular file
// under that name is one of ours. Blocks; off the main thread.
void removeReplacementJournal(const QString& journalPath);

// Settles what interruptions left in `folder` under the ".quillfern-replacing-" names, each with
// the record whose id it carries, never by guessing:
// - with that record's journal: the old image after the swap goes to the Trash as the screenshot
//   (back to its path when that is empty); the new image is moved into an empty path or over the
//   empty stand-in of an interrupted move, and removed when the record's own file is still at its
//   path; with neither left, a non-empty file at the path that is not the one the record knew is
//   the new image, swapped in before the save landed;
// - anything else of that prefix (no journal, no record of this folder, not ours in shape) goes to
//   the Trash under its name without the leading dot; nothing is unlinked but our own empty
//   journals and the new images of our own journaled replacements.
// Returns the records whose path now holds the new image: their journal stays until the caller
// has saved their new identity. Blocks; off the main thread. Failures leave that file for the
// next start.
std::vector<QUuid> finishInterruptedReplacements(const QString& folder, const std::vector<ReplacementOwner>& records,
                                                 FileOperations& files, const ImageReplacementCalls& calls = {});

// The folders other than `except` in which a record of `records` has a replacement's journal, a
// case-only rename's hidden name, a move's reservation note or (as earlier versions wrote it) a
// move's journal beside its path: one look for each name of each record there, no listing. Blocks;
// off the main thread.
std::vector<QString> foldersWithInterruptedSteps(const std::vector<ReplacementOwner>& records, const QString& except);

// Settles the case-only renames an interruption left in `folder` under ".quillfern-renaming-"
// names: a file named after a record of the folder whose path is empty (and, when the record knows
// its identity, that is its file) goes back to that path; any other goes to the Trash under its
// name without the leading dot. Blocks; off the main thread. Failures leave it for the next start.
void finishInterruptedRenames(const QString& folder, const std::vector<ReplacementOwner>& records, FileOperations& files);

} // namespace quillfern
