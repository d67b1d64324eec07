#pragma once

#include "platform/Pasteboard.h"
#include "platform/Task.h"
#include "records/ScreenshotItem.h"
#include "records/TemporaryDuration.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillfern {

class AppModel;

// The model's popup operations as the card calls them: one function each, so that each press of
// the card ends in exactly one call into AppModel, made here. The card checks the record
// afterwards for what to announce. Main thread.
namespace PromptModelCalls {

// Temporary with the chosen duration and the filename field's text.
void makeTemporaryFromPrompt(AppModel& model, const QUuid& id, TemporaryDuration duration, const QString& name);
// Keep with the filename field's text.
void keepFromPrompt(AppModel& model, const QUuid& id, const QString& name);
// Copy of the shown record (or its extracted window) onto the clipboard.
void copyFromPrompt(AppModel& model, const ScreenshotItem& item, std::shared_ptr<Pasteboard> pasteboard);
// Copy Text: the text of the notice to show ("Text copied", "No text found"), or none.
Task<std::optional<QString>> copyTextFromPrompt(QPointer<AppModel> model, QUuid id, std::shared_ptr<Pasteboard> pasteboard);
// Extract Window turned on or off: the text of the notice to show ("No window found", "This is
// already a window"), or none.
Task<std::optional<QString>> setWindowExtraction(QPointer<AppModel> model, bool on);
// Move to Trash of the shown record as the person's own choice, deleting it for good when
// `deletes` (what the popup said it would do), with failures shown in the popup; `done` hears
// whether the record went, once the file step has run.
void moveToTrash(AppModel& model, const ScreenshotItem& item, bool deletes, std::function<void(bool removed)> done);
// Dismiss: the screenshot stays pending in the Inbox.
void dismissPrompt(AppModel& model);

} // namespace PromptModelCalls

} // namespace quillfern
