#pragma once

#include <QString>

namespace quillfern {

// The error of the image and file operations. It carries no values: two errors are equal when
// their cases are. Thrown as the value itself.
enum class OperationError {
    unreadable,
    invalidCrop,
    encoding,
    destinationExists,
    noScreenshotFolder,
    // The file is still the screenshot's, but no longer what was read of it: replacing it with a
    // crop of what was read would lose the change.
    changedSinceRead,
    // The screenshot is on its way to the Trash (or to deletion): it takes no other change.
    beingDisposed,
};

// The localized, user-facing text of the case.
QString errorDescription(OperationError error);

} // namespace quillfern
