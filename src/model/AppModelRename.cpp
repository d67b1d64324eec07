// Renaming screenshots: the file is renamed in its own folder, never over another file, and the
// record follows it.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "records/FilenameRules.h"
#include "records/OperationError.h"

namespace quillfern {

AppModel::RenameOutcome AppModel::renameFile(std::size_t position, const QString& typedName)
{
    assertMainThread();
    if (position >= items_.size())
        return RenameOutcome::unchanged;
    const ScreenshotItem item = items_[position];
    const std::optional<QString> name = sanitizedFilename(typedName);
    if (!name || *name == item.displayName(ScreenshotNaming::original))
        return RenameOutcome::unchanged;
    if (unavailableItemIDs_.contains(item.id))
        return RenameOutcome::unavailable;
    if (const std::optional<RenameOutcome> refused = renameRefusal(item, false))
        return *refused;

    std::optional<QUrl> renamed;
    try {
        FileOperations& files = *dependencies_.fileOperations;
        renamed = renameToUniqueName(item.url, *name,
                                     [&files](const QUrl& from, const QUrl& to) { files.moveItem(from, to); }, item.id);
    } catch (const FileSystemError& error) {
        // What the file system said is not shown: the message says what to check, and a file
        // that is gone, or a disk that is full, is not a permission problem.
        if (error.code == ENOSPC || error.code == EDQUOT)
            return RenameOutcome::diskFull;
        return error.code == ENOENT ? RenameOutcome::missing : RenameOutcome::failed;
    } catch (...) {
        return RenameOutcome::failed;
    }
    // The next free name is the file's own.
    if (!renamed)
        return RenameOutcome::unchanged;

    // The move goes through a service that may have called back into the model: the record is
    // found again where it was, or searched for when the list changed.
    const std::optional<std::size_t> index =
        position < items_.size() && items_[position].id == item.id ? std::optional(position) : indexOfItem(item.id);
    if (!index)
        return RenameOutcome::renamed;
    ScreenshotItem moved = items_[*index];
    const std::optional<QByteArray> previousBookmark = moved.fileBookmark;
    moved.url = *renamed;
    setItem(*index, moved);
    // A move within one file system keeps the file's identity; one across file systems does not.
    if (const std::optional<FileIdentity> identity = dependencies_.fileIdentity(*renamed)) {
        moved.fileIdentity = identity;
        setItem(*index, std::move(moved));
    }
    refreshItemBookmark(*index, previousBookmark);
    openItemAccess(*index, std::nullopt);
    return RenameOutcome::renamed;
}

std::optional<AppModel::RenameOutcome> AppModel::renameRefusal(const ScreenshotItem& item, bool ownInitiative)
{
    FileDisposal::Request request{item.url, item.fileIdentity, false, std::nullopt};
    if (ownInitiative)
        request.confinedTo = watchFolderPaths_;
    const std::optional<FileDisposal::Outcome> refused = FileDisposal::refusal(request, disposalServices());
    if (!refused)
        return std::nullopt;
    switch (refused->result) {
    case FileDisposal::Result::missing:
        return refused->folderReachable ? RenameOutcome::missing : RenameOutcome::unavailable;
    case FileDisposal::Result::notOwnFile:
        // The item with the record's name stays as it is; the record looks for its own file.
        reconcileItem(item.id);
        return RenameOutcome::notOwnFile;
    case FileDisposal::Result::outsideFolder:
    case FileDisposal::Result::disposed:
    case FileDisposal::Result::noTrash:
    case FileDisposal::Result::failed:
        break;
    }
    return RenameOutcome::notOwnFile;
}

bool AppModel::renameItemAtIndex(std::size_t position, const QString& typedName, ErrorScope scope)
{
    assertMainThread();
    if (position >= items_.size())
        return false;
    const QString fileName = items_[position].url.fileName();
    const RenameOutcome outcome = renameFile(position, typedName);
    if (outcome == RenameOutcome::renamed || outcome == RenameOutcome::unchanged)
        return true;
    reportRenameError(items_[position].id, fileName, outcome, scope);
    return false;
}

QString AppModel::renameErrorMessage(const QString& fileName, RenameOutcome outcome)
{
    return outcome == RenameOutcome::unavailable ? renameUnavailableMessage(fileName)
           : outcome == RenameOutcome::missing   ? renameMissingMessage(fileName)
           : outcome == RenameOutcome::diskFull  ? renameDiskFullMessage(fileName)
                                                 : renameFailedMessage(fileName);
}

ScopedError AppModel::renameError(const QUuid& id, const QString& fileName, RenameOutcome outcome) const
{
    if (outcome == RenameOutcome::notOwnFile)
        return notOwnFileError(id, fileName, RefusedStep::renameOrMove);
    //: Title of the error shown when a screenshot couldn't be renamed.
    return ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Rename Screenshot")),
                             renameErrorMessage(fileName, outcome));
}

void AppModel::reportRenameError(const QUuid& id, const QString& fileName, RenameOutcome outcome, ErrorScope scope)
{
    reportError(renameError(id, fileName, outcome), scope);
}

void AppModel::renameFromPrompt(std::size_t position, const QString& typedName)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    const QString fileName = items_[position].url.fileName();
    const RenameOutcome outcome = renameFile(position, typedName);
    if (outcome == RenameOutcome::renamed || outcome == RenameOutcome::unchanged)
        return;
    const ScopedError error = renameError(items_[position].id, fileName, outcome);
    reportError(error, ErrorScope::prompt);
    // The popup's error goes with the decision's screenshot: the banner is what the person sees,
    // and it speaks of the name they typed, not of an automatic one.
    setBackgroundIssue(BackgroundIssue::typedRenameFailed(error.message));
}

bool AppModel::renameItem(const QUuid& id, const QString& typedName, ErrorScope scope)
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index)
        return false;
    const QUrl before = items_[*index].url;
    const bool renamed = renameItemAtIndex(*index, typedName, scope);
    const std::optional<std::size_t> after = indexOfItem(id);
    if (renamed && after && items_[*after].url != before)
        saveNow();
    return renamed;
}

void AppModel::useSuggestedNames(const std::vector<ScreenshotItem>& items, ErrorScope scope)
{
    assertMainThread();
    const auto suggestion = [](const ScreenshotItem& item) -> std::optional<QString> {
        if (!item.imageDescription || !item.suggestedName)
            return std::nullopt;
        return sanitizedFilename(*item.suggestedName);
    };
    if (items.size() == 1) {
        if (const std::optional<QString> name = suggestion(items.front()))
            renameItem(items.front().id, *name, scope);
        return;
    }
    const QHash<QUuid, std::size_t> positions = recordPositions();
    bool changed = false;
    int failed = 0;
    int unavailable = 0;
    int moved = 0;
    for (const ScreenshotItem& item : items) {
        const std::optional<QString> name = suggestion(item);
        const auto found = positions.constFind(item.id);
        if (!name || found == positions.constEnd())
            continue;
        // A rename changes one record in place: the positions stay as they are.
        switch (renameFile(*found, *name)) {
        case RenameOutcome::renamed:
            changed = true;
            break;
        case RenameOutcome::unchanged:
            break;
        case RenameOutcome::unavailable:
        case RenameOutcome::missing:
            ++unavailable;
            break;
        case RenameOutcome::failed:
        case RenameOutcome::diskFull:
            ++failed;
            break;
        case RenameOutcome::notOwnFile:
            ++moved;
            break;
        }
    }
    if (changed)
        saveNow();
    if (const std::optional<ScopedError> error = renameSummaryError(failed, unavailable, moved))
        reportError(*error, scope);
}

QString AppModel::unavailableCountSentence(int count)
{
    //: Sentence of a summary error when several screenshots couldn't be renamed or moved to the Trash because their disk or folder can't be reached. %lld is the count.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots are on a disk or in a folder that isn’t available."),
                     {static_cast<long long>(count)});
}

std::optional<ScopedError> AppModel::renameSummaryError(int failed, int unavailable, int moved)
{
    if (failed == 0 && unavailable == 0 && moved == 0)
        return std::nullopt;
    QStringList sentences;
    if (failed > 0) {
        //: Sentence of the error shown when Use Suggested Name couldn't rename several screenshots. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots couldn’t be renamed. Check that you can change files in their folder."),
                               {static_cast<long long>(failed)});
    }
    if (unavailable > 0)
        sentences << unavailableCountSentence(unavailable);
    if (moved > 0)
        sentences << movedCountSentence(moved);
    //: Closing sentence of the error shown when Use Suggested Name couldn't rename every screenshot.
    sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "They keep the names they have."));
    //: Title of the error shown when Use Suggested Name couldn't rename every selected screenshot.
    return ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Rename Every Screenshot")),
                             sentences.join(QLatin1Char(' ')));
}

QString AppModel::renameUnavailableMessage(const QString& fileName)
{
    //: Message when a screenshot couldn't be renamed, moved to the Trash or deleted because its disk or folder can't be reached. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” is on a disk or in a folder that isn’t available. Connect the disk or choose the folder again, then try again."),
                     {fileName});
}

QString AppModel::renameMissingMessage(const QString& fileName)
{
    //: Message when a screenshot couldn't be renamed because its file is no longer where it was. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” can’t be found, so it wasn’t renamed. It may have been moved or deleted. Check its folder, then try again."),
                     {fileName});
}

QString AppModel::renameFailedMessage(const QString& fileName)
{
    //: Message when the file system refused to rename a screenshot. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be renamed, so it keeps its current name. Check that you can change files in its folder, then try again."),
                     {fileName});
}

QString AppModel::renameDiskFullMessage(const QString& fileName)
{
    //: Message when a screenshot couldn't be renamed because its disk is full. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be renamed, so it keeps its current name. Its disk is full (No space left on device): free up space on it, then try again."),
                     {fileName});
}

} // namespace quillfern
