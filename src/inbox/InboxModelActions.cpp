/*
 * Passes each Inbox window operation straight to the application model, checking first that it
 * runs on the main thread. The functions keep no state and do not call one another. Two of them
 * add their own decisions. reportShareFailure drops an empty file list, and
 * differingScreenshotFolder turns the model's folder match into a URL only when the folders
 * differ. extractText is a coroutine that takes the model through a QPointer, so it can be handed
 * a model that is destroyed before it runs.
 */
#include "inbox/InboxModelActions.h"

#include "popup/ShareFailure.h"
#include "platform/Localization.h"
#include "platform/Pasteboard.h"

namespace quillfern::InboxModelActions {

void keepItems(AppModel& model, const std::vector<QUuid>& ids)
{
    assertMainThread();
    model.keepItems(ids);
}

void makeItemsTemporary(AppModel& model, const std::vector<QUuid>& ids, TemporaryDuration duration)
{
    assertMainThread();
    model.makeItemsTemporary(ids, duration);
}

void renameItem(AppModel& model, const QUuid& id, const QString& baseName, AppModel::ErrorScope scope,
                std::function<void(bool)> done)
{
    assertMainThread();
    model.renameItem(id, baseName, scope, std::move(done));
}

void useSuggestedNames(AppModel& model, const std::vector<ScreenshotItem>& items, AppModel::ErrorScope scope)
{
    assertMainThread();
    model.useSuggestedNames(items, scope);
}

void moveAndRename(AppModel& model, QUuid id)
{
    assertMainThread();
    model.moveAndRename(id);
}

void copyScreenshot(AppModel& model, const QUuid& id, std::shared_ptr<Pasteboard> pasteboard, AppModel::ErrorScope scope)
{
    assertMainThread();
    model.copyScreenshot(id, std::move(pasteboard), scope);
}

void reportShareFailure(AppModel& model, const QList<QUrl>& files)
{
    assertMainThread();
    // An empty list means Share… tried no files, so there is nothing to report and no error
    // reaches the Inbox.
    if (files.isEmpty())
        return;
    model.reportError(shareFailure(files), AppModel::ErrorScope::inbox);
}

// The only action without a main-thread check, and the only one that holds the model through a
// QPointer rather than a reference.
Task<void> extractText(QPointer<AppModel> model, QUuid id)
{
    // The model's reading holds the model weakly while it runs; a model already gone has nothing
    // to read into.
    if (!model)
        co_return;
    co_await model->extractText(id);
}

void moveToTrash(AppModel& model, const ScreenshotItem& item, AppModel::ErrorScope scope, DisposalReason reason)
{
    assertMainThread();
    model.moveToTrash(item, scope, reason);
}

void moveItemsToTrash(AppModel& model, const std::vector<ScreenshotItem>& items, AppModel::ErrorScope scope,
                      DisposalReason reason)
{
    assertMainThread();
    model.moveItemsToTrash(items, scope, reason);
}

// Same as the overload above, but by id; the model looks the records up itself.
void moveItemsToTrash(AppModel& model, const std::vector<QUuid>& ids, AppModel::ErrorScope scope, DisposalReason reason)
{
    assertMainThread();
    model.moveItemsToTrash(ids, scope, reason);
}

void chooseWatchFolder(AppModel& model, const std::optional<QUrl>& startFolder, AppModel::ErrorScope scope)
{
    assertMainThread();
    model.chooseWatchFolder(startFolder, scope);
}

bool showsLocationMismatch(const AppModel& model)
{
    assertMainThread();
    return model.showsLocationMismatch();
}

std::optional<QUrl> differingScreenshotFolder(const AppModel& model)
{
    assertMainThread();
    const auto match = model.screenshotFolderMatch();
    // Only a `differs` match yields its URL; every other kind gives no folder, whatever
    // `match.url` holds.
    if (match.kind != AppModel::ScreenshotFolderMatch::Kind::differs)
        return std::nullopt;
    return match.url;
}

void dismissLocationMismatch(AppModel& model)
{
    assertMainThread();
    model.dismissLocationMismatch();
}

// Paired with releaseItem; InboxPresentation::openEditor calls this before it publishes the editor
// request.
void protectItem(AppModel& model, const QUuid& id)
{
    assertMainThread();
    model.protectItem(id);
}

void releaseItem(AppModel& model, const QUuid& id)
{
    assertMainThread();
    model.releaseItem(id);
}

} // namespace quillfern::InboxModelActions
