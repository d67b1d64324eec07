// Moving screenshots to the Trash, or deleting them, and forgetting every record.

#include "model/AppModel.h"

#include "imaging/ImageOperations.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

namespace quillfern {

bool AppModel::deletes(DisposalReason reason) const
{
    switch (reason) {
    case DisposalReason::chosen:
        return deletesChosenImmediately_;
    case DisposalReason::expired:
        return deletesExpiredImmediately_;
    case DisposalReason::deleteImmediately:
        return true;
    case DisposalReason::trashOnly:
        return false;
    }
    return false;
}

AppModel::TrashOutcome AppModel::disposeFile(const ScreenshotItem& item, bool deleting)
{
    assertMainThread();
    if (protectedItems_.contains(item.id))
        return TrashOutcome::inUse;
    const std::optional<std::size_t> index = indexOfItem(item.id);
    if (!index)
        return TrashOutcome::notTracked;
    return disposeFileAt(*index, deleting);
}

AppModel::TrashOutcome AppModel::disposeFileAt(std::size_t position, bool deleting)
{
    const QUuid id = items_[position].id;
    const QUrl url = items_[position].url;
    try {
        if (deleting)
            dependencies_.fileOperations->removeItem(url);
        else
            dependencies_.fileOperations->trashItem(url);
        return TrashOutcome::removed;
    } catch (...) {
        if (!ImageOperations::isFileMissing(std::current_exception()))
            return TrashOutcome::failed;
    }
    // Gone from a folder that is there: someone else removed it, which is what was asked for.
    const QUrl folder = QUrl::fromLocalFile(standardizedPath(url)).adjusted(QUrl::RemoveFilename);
    if (dependencies_.isFolderReachable(folder))
        return TrashOutcome::removed;
    QSet<QUuid> unavailable = unavailableItemIDs_;
    unavailable.insert(id);
    setUnavailableItemIDs(std::move(unavailable));
    return TrashOutcome::unreachable;
}

void AppModel::moveToTrash(const ScreenshotItem& item, ErrorScope scope, DisposalReason reason)
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(item.id);
    const QString fileName = (index ? items_[*index].url : item.url).fileName();
    const bool deleting = deletes(reason);
    const TrashOutcome outcome = disposeFile(item, deleting);
    switch (outcome) {
    case TrashOutcome::removed: {
        const QPointer<AppModel> self(this);
        removeRecords({item.id});
        if (self)
            saveNow();
        return;
    }
    case TrashOutcome::notTracked:
        return;
    case TrashOutcome::inUse:
        //: Title of the error shown when a screenshot can't be moved to the Trash or deleted because the crop editor or a save dialog has it open.
        reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot Is in Use")),
                                      //: Message of the error shown when a screenshot can't be moved to the Trash or deleted because the crop editor or a save dialog has it open.
                                      localized(QT_TRANSLATE_NOOP("Quillfern", "Close the crop editor or save dialog before deleting this screenshot."))),
                    scope);
        return;
    case TrashOutcome::failed: {
        const QString message = deleting
            //: Message when the file system refused to delete a screenshot. %@ is the file name with its extension.
            ? localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be deleted. It is still in Quillfern. Check that you can change files in its folder, then try again."),
                        {fileName})
            //: Message when the file system refused to move a screenshot to the Trash. %@ is the file name with its extension.
            : localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be moved to Trash. It is still in Quillfern. Check that you can change files in its folder, then try again."),
                        {fileName});
        reportError(ScopedError::make(disposalErrorTitle(deleting), message), scope);
        return;
    }
    case TrashOutcome::unreachable:
        reportError(ScopedError::make(disposalErrorTitle(deleting), renameUnavailableMessage(fileName)), scope);
        return;
    }
}

void AppModel::moveItemsToTrash(const std::vector<ScreenshotItem>& items, ErrorScope scope, DisposalReason reason)
{
    assertMainThread();
    if (items.size() == 1) {
        moveToTrash(items.front(), scope, reason);
        return;
    }
    const bool deleting = deletes(reason);
    // As disposeFile for each, with the positions found once for the whole list: disposing of a
    // file changes no record.
    const QHash<QUuid, std::size_t> positions = recordPositions();
    QSet<QUuid> removed;
    int inUse = 0;
    int failed = 0;
    int unreachable = 0;
    for (const ScreenshotItem& item : items) {
        if (protectedItems_.contains(item.id)) {
            ++inUse;
            continue;
        }
        const auto found = positions.constFind(item.id);
        if (found == positions.constEnd())
            continue;
        switch (disposeFileAt(*found, deleting)) {
        case TrashOutcome::removed:
            removed.insert(item.id);
            break;
        case TrashOutcome::notTracked:
        case TrashOutcome::inUse:
            break;
        case TrashOutcome::failed:
            ++failed;
            break;
        case TrashOutcome::unreachable:
            ++unreachable;
            break;
        }
    }
    const QPointer<AppModel> self(this);
    if (!removed.isEmpty()) {
        removeRecords(removed);
        if (!self)
            return;
        saveNow();
    }
    if (const std::optional<ScopedError> error = trashSummaryError(inUse, failed, unreachable, deleting))
        reportError(*error, scope);
}

QString AppModel::disposalErrorTitle(bool deleting)
{
    if (deleting) {
        //: Title of the error shown when a screenshot couldn't be deleted.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Delete Screenshot"));
    }
    //: Title of the error shown when a screenshot couldn't be moved to the Trash.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Move to Trash"));
}

std::optional<ScopedError> AppModel::trashSummaryError(int inUse, int failed, int unreachable, bool deleting)
{
    if (inUse == 0 && failed == 0 && unreachable == 0)
        return std::nullopt;
    QStringList sentences;
    if (inUse > 0) {
        //: Sentence of the error shown when several screenshots couldn't be moved to the Trash or deleted because the crop editor or a save dialog has them open. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots are open in the crop editor or a save dialog."),
                               {static_cast<long long>(inUse)});
    }
    if (failed > 0) {
        //: Sentence of the error shown when the file system refused to move several screenshots to the Trash, or to delete them. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots couldn’t be moved. Check that you can change files in their folder."),
                               {static_cast<long long>(failed)});
    }
    if (unreachable > 0)
        sentences << unavailableCountSentence(unreachable);
    //: Closing sentence of the error shown when not every selected screenshot could be moved to the Trash or deleted.
    sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "They are still in Quillfern."));
    const QString title = deleting
        //: Title of the error shown when not every selected screenshot could be deleted.
        ? localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Delete Every Screenshot"))
        //: Title of the error shown when not every selected screenshot could be moved to the Trash.
        : localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Move Every Screenshot to Trash"));
    return ScopedError::make(title, sentences.join(QLatin1Char(' ')));
}

void AppModel::clearRecords()
{
    assertMainThread();
    if (items_.empty())
        return;
    QSet<QUuid> ids;
    for (const ScreenshotItem& item : items_)
        ids.insert(item.id);
    const QPointer<AppModel> self(this);
    removeRecords(ids);
    if (self)
        saveNow();
}

} // namespace quillfern
