#pragma once

#include <QHash>
#include <QUrl>

#include <optional>
#include <vector>

namespace quillfern {

// Moving, trashing and deleting the person's files. Failures are thrown: the file system's own
// error (FileSystemError, with errno and its text), NoTrashError when the item's volume has no
// Trash to take it and, for a move onto an existing item, OperationError::destinationExists.
// The calls block on the file system: the model makes them off the main thread.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Moves the item to the Trash and returns the URL it has there, or none when that is unknown.
    virtual std::optional<QUrl> trashItem(const QUrl& url) = 0;
    // The same for an item that stands under a hidden name of ours beside `original` for a moment:
    // the Trash keeps it as `original` (its name and its path), so a Restore puts it back there.
    virtual std::optional<QUrl> trashItemAs(const QUrl& url, const QUrl& original) = 0;
    // Puts an item that trashItem moved to `trashed` back at `destination`, never replacing
    // anything there, and forgets it in the Trash (its info file goes).
    virtual void restoreFromTrash(const QUrl& trashed, const QUrl& destination) = 0;
    // Moves or renames without ever replacing an existing item; nothing happens when both URLs
    // standardize to the same one.
    virtual void moveItem(const QUrl& source, const QUrl& destination) = 0;
    // Deletes the item at once.
    virtual void removeItem(const QUrl& url) = 0;
    // Clears what interrupted Trash calls left of the items of `folders` in their Trashes (info
    // files without their item, hidden temporaries of ours); a start calls it before anything else
    // there, once for all the folders its records live in.
    virtual void sweepInterruptedTrashing(const std::vector<QUrl>& folders) { (void)folders; }
    // What the Trash holds of items gone from `urls`: for each URL, the items whose Trash entry
    // records that they were trashed from it (what a Restore would put back there); no entry where
    // there are none. It only reads, each Trash once a call.
    virtual QHash<QUrl, std::vector<QUrl>> trashedFrom(const std::vector<QUrl>& urls)
    {
        (void)urls;
        return {};
    }
};

} // namespace quillfern
