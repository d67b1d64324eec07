#pragma once

#include "services/FileOperations.h"

namespace quillfern {

// Trash, move and delete on the real file system: the freedesktop Trash of our own
// (FreedesktopTrash), moves that never replace anything, and unlink. Failures throw
// FileSystemError (errno and the path), NoTrashError or, for an occupied destination,
// OperationError::destinationExists. The image operations reuse it.
class LiveFileOperations final : public FileOperations {
public:
    std::optional<QUrl> trashItem(const QUrl& url) override;
    void restoreFromTrash(const QUrl& trashed, const QUrl& destination) override;
    void moveItem(const QUrl& source, const QUrl& destination) override;
    void removeItem(const QUrl& url) override;
};

} // namespace quillfern
