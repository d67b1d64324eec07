#pragma once

#include "imaging/ScreenshotFileTransfer.h"
#include "model/AppModel.h"
#include "platform/Task.h"
#include "records/ScreenshotItem.h"
#include "records/TemporaryDuration.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

class Pasteboard;

// Why a Move to Trash was asked for: the Inbox words its confirmation by it, and the model decides
// from it whether the file is trashed or deleted.
using DisposalReason = AppModel::DisposalReason;

// The application model's operations as the Inbox window calls them, each in one place. Main thread.
namespace InboxModelActions {

// Keep: the records become Saved.
void keepItems(AppModel& model, const std::vector<QUuid>& ids);
// Mark Temporary: the model changes only the pending, reachable ones.
void makeItemsTemporary(AppModel& model, const std::vector<QUuid>& ids, TemporaryDuration duration);
// Renames the record's file to the base name on a worker; `done` gets false after a failure was
// reported to `scope`, or for a record that is not there.
void renameItem(AppModel& model, const QUuid& id, const QString& baseName, AppModel::ErrorScope scope,
                std::function<void(bool)> done = {});
void useSuggestedNames(AppModel& model, const std::vector<ScreenshotItem>& items, AppModel::ErrorScope scope);
void moveAndRename(AppModel& model, QUuid id);
// Says in the Inbox that Share… could show none of `files`.
void reportShareFailure(AppModel& model, const QList<QUrl>& files);
void copyScreenshot(AppModel& model, const QUuid& id, std::shared_ptr<Pasteboard> pasteboard, AppModel::ErrorScope scope);
// Reads the text in the record's file into its `recognizedText`; ends when the reading has.
Task<void> extractText(QPointer<AppModel> model, QUuid id);
void moveToTrash(AppModel& model, const ScreenshotItem& item, AppModel::ErrorScope scope, DisposalReason reason);
void moveItemsToTrash(AppModel& model, const std::vector<ScreenshotItem>& items, AppModel::ErrorScope scope,
                      DisposalReason reason);
void moveItemsToTrash(AppModel& model, const std::vector<QUuid>& ids, AppModel::ErrorScope scope, DisposalReason reason);
// Runs the folder picker; failures go to `scope`.
void chooseWatchFolder(AppModel& model, const std::optional<QUrl>& startFolder, AppModel::ErrorScope scope);
// Whether the Inbox warns that screenshots are saved elsewhere, and where that is (the model's
// folder match when it differs).
bool showsLocationMismatch(const AppModel& model);
std::optional<QUrl> differingScreenshotFolder(const AppModel& model);
void dismissLocationMismatch(AppModel& model);
// The crop editor holds its record: the model refuses to trash it and pauses its popup meanwhile.
void protectItem(AppModel& model, const QUuid& id);
void releaseItem(AppModel& model, const QUuid& id);

} // namespace InboxModelActions

} // namespace quillfern
