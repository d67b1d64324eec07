#pragma once

#include "platform/NoReplaceMove.h"
#include "platform/NoReplaceWrite.h"
#include "services/FileOperations.h"

namespace quillfern {

class FreedesktopTrash;

// Trash, move and delete on the real file system: the freedesktop Trash of our own
// (FreedesktopTrash), moves that never replace anything, and unlink. Failures throw
// FileSystemError (errno and the path), NoTrashError or, for an occupied destination,
// OperationError::destinationExists. The image operations reuse it.
class LiveFileOperations final : public FileOperations {
public:
    // `calls` are the system calls of the moves and the Trash: tests take the paths of volumes
    // without renameat2(RENAME_NOREPLACE) or hard links through them; `writeCalls` are those of
    // the Trash's info files.
    explicit LiveFileOperations(const FileSystemCalls& calls = FileSystemCalls::live(),
                                const NoReplaceWriteCalls& writeCalls = NoReplaceWriteCalls::live())
        : calls_(calls)
        , writeCalls_(writeCalls)
    {
    }

    std::optional<QUrl> trashItem(const QUrl& url) override;
    std::optional<QUrl> trashItemAs(const QUrl& url, const QUrl& original) override;
    void restoreFromTrash(const QUrl& trashed, const QUrl& destination) override;
    void moveItem(const QUrl& source, const QUrl& destination) override;
    void removeItem(const QUrl& url) override;
    void sweepInterruptedTrashing(const std::vector<QUrl>& folders) override;
    QHash<QUrl, std::vector<QUrl>> trashedFrom(const std::vector<QUrl>& urls) override;

private:
    FreedesktopTrash trash() const;

    FileSystemCalls calls_;
    NoReplaceWriteCalls writeCalls_;
};

} // namespace quillfern
