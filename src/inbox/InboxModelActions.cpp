#include "inbox/InboxModelActions.h"

#include "platform/Localization.h"
#include "platform/Pasteboard.h"

namespace quillfern::InboxModelActions {

void keepItems(AppModel& model, const std::vector<ScreenshotItem>& items)
{
    assertMainThread();
    model.keepItems(items);
}

void makeItemsTemporary(AppModel& model, const std::vector<ScreenshotItem>& items, TemporaryDuration duration)
{
    assertMainThread();
    model.makeItemsTemporary(items, duration);
}

bool renameItem(AppModel& model, const QUuid& id, const QString& baseName, AppModel::ErrorScope scope)
{
    assertMainThread();
    return model.renameItem(id, baseName, scope);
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
    if (files.isEmpty())
        return;
    //: Title of the error shown when Share… could neither open the screenshot nor show the screenshots in the file manager.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Share Screenshot"));
    const QString message = files.size() == 1
        //: Message when no app could open the screenshot for Share…. %@ is the file name with its extension.
        ? localized(QT_TRANSLATE_NOOP("Quillfern", "No app opened “%@”. Check that an app for images is installed, or use Show in File Manager, then try again."),
                    {files.first().fileName()})
        //: Message when the file manager couldn't show the screenshots chosen for Share…. %lld is how many.
        : localized(QT_TRANSLATE_NOOP("Quillfern", "The file manager couldn’t show the %lld screenshots. Check that a file manager is installed, then try again."),
                    {static_cast<long long>(files.size())});
    model.reportError(ScopedError::make(title, message), AppModel::ErrorScope::inbox);
}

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
    if (match.kind != AppModel::ScreenshotFolderMatch::Kind::differs)
        return std::nullopt;
    return match.url;
}

void dismissLocationMismatch(AppModel& model)
{
    assertMainThread();
    model.dismissLocationMismatch();
}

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
