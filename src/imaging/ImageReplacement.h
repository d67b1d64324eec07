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
//   read; anything else (a folder, a FIFO, another file) throws OperationError::unreadable
//   without touching it.
// - The crop is encoded in the file's type (a JPEG at replacementQuality), written beside it under
//   a hidden ".quillfern-replacing-" name with its mode and owner, swapped in with
//   renameat2(RENAME_EXCHANGE) so that the path always holds a whole image, the folder synced, and
//   the old image moved to the Trash from the hidden name.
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

// Finishes or undoes the replacements an interruption left in `folder` (its hidden
// ".quillfern-replacing-" files), so that every record keeps a whole image at its path:
// - a hidden file that is a record's own (its identity) is the old image after the exchange: it
//   goes to the Trash (back to its path when that is empty; swapped back when the Trash refuses);
// - else, when exactly one record of the folder with the same extension has no file, the hidden
//   file is the new image whose original already went to the Trash: it is moved to that path;
// - else it is a new image never swapped in: removed.
// Returns the records whose path now holds the new image. Blocks; off the main thread. Failures
// leave that one hidden file for the next start.
std::vector<QUuid> finishInterruptedReplacements(const QString& folder, const std::vector<ReplacementOwner>& records,
                                                 FileOperations& files, const ImageReplacementCalls& calls = {});

} // namespace quillfern
