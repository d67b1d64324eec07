#include "inbox/InboxModelActions.h"

#include "platform/Pasteboard.h"

namespace quillfern::InboxModelActions {

// Each body below waits for the model's operation of the same name; none exists yet.

void keepItems(AppModel& model, const std::vector<ScreenshotItem>& items)
{
    assertMainThread();
    // The model's keepItems is not there yet.
    (void)model, (void)items;
}

void makeItemsTemporary(AppModel& model, const std::vector<ScreenshotItem>& items, TemporaryDuration duration)
{
    assertMainThread();
    // The model's makeItemsTemporary is not there yet.
    (void)model, (void)items, (void)duration;
}

bool renameItem(AppModel& model, const QUuid& id, const QString& baseName, AppModel::ErrorScope scope)
{
    assertMainThread();
    // The model's renameItem is not there yet: the file keeps its name.
    (void)model, (void)id, (void)baseName, (void)scope;
    return true;
}

void useSuggestedNames(AppModel& model, const std::vector<ScreenshotItem>& items, AppModel::ErrorScope scope)
{
    assertMainThread();
    // The model's useSuggestedNames is not there yet.
    (void)model, (void)items, (void)scope;
}

void moveAndRename(AppModel& model, const ScreenshotItem& item)
{
    assertMainThread();
    // The model's moveAndRename (and its save panel) is not there yet.
    (void)model, (void)item;
}

void copyScreenshot(AppModel& model, const QUuid& id, Pasteboard& pasteboard, AppModel::ErrorScope scope)
{
    assertMainThread();
    // The model's copyScreenshot is not there yet: the clipboard keeps what it holds.
    (void)model, (void)id, (void)pasteboard, (void)scope;
}

Task<void> extractText(QPointer<AppModel> model, QUuid id)
{
    // The model's extractText is not there yet: the reading ends at once with nothing read.
    (void)model, (void)id;
    co_return;
}

void moveToTrash(AppModel& model, const ScreenshotItem& item, AppModel::ErrorScope scope, DisposalReason reason)
{
    assertMainThread();
    // The model's moveToTrash is not there yet.
    (void)model, (void)item, (void)scope, (void)reason;
}

void moveItemsToTrash(AppModel& model, const std::vector<ScreenshotItem>& items, AppModel::ErrorScope scope,
                      DisposalReason reason)
{
    assertMainThread();
    // The model's moveItemsToTrash is not there yet.
    (void)model, (void)items, (void)scope, (void)reason;
}

std::optional<ScreenshotFileTransfer> fileTransfer(const AppModel& model, const QUuid& id)
{
    assertMainThread();
    // The model's fileTransfer is not there yet: no row can be dragged.
    (void)model, (void)id;
    return std::nullopt;
}

void chooseWatchFolder(AppModel& model, const std::optional<QUrl>& startFolder, AppModel::ErrorScope scope)
{
    assertMainThread();
    // The model's chooseWatchFolder (and its folder picker) is not there yet.
    (void)model, (void)startFolder, (void)scope;
}

bool showsLocationMismatch(const AppModel& model)
{
    assertMainThread();
    // The model's showsLocationMismatch is not there yet: no warning.
    (void)model;
    return false;
}

std::optional<QUrl> differingScreenshotFolder(const AppModel& model)
{
    assertMainThread();
    // The model's screenshotFolderMatch is not there yet: the match is unknown.
    (void)model;
    return std::nullopt;
}

void dismissLocationMismatch(AppModel& model)
{
    assertMainThread();
    // The model's dismissLocationMismatch is not there yet.
    (void)model;
}

void protectItem(AppModel& model, const QUuid& id)
{
    assertMainThread();
    // The model offers no way to add to protectedItems yet.
    (void)model, (void)id;
}

void releaseItem(AppModel& model, const QUuid& id)
{
    assertMainThread();
    // The model offers no way to remove from protectedItems yet.
    (void)model, (void)id;
}

} // namespace quillfern::InboxModelActions
