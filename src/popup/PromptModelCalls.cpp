#include "popup/PromptModelCalls.h"

#include "model/AppModel.h"

// Each function here stands for one operation of AppModel's popup decisions (the popup queue,
// Temporary and Keep, the Trash, Copy and Copy Text, Extract Window). Those operations are not in
// the model yet: until they are, a function does nothing and the card, which checks the record
// afterwards, says nothing either.

namespace quillfern::PromptModelCalls {

void makeTemporaryFromPrompt(AppModel& model, const QUuid&, TemporaryDuration, const QString&)
{
    // AppModel::makeTemporaryFromPrompt(id, duration, name) is not there yet.
    assertMainThread();
    (void)model;
}

void keepFromPrompt(AppModel& model, const QUuid&, const QString&)
{
    // AppModel::keepFromPrompt(id, name) is not there yet.
    assertMainThread();
    (void)model;
}

void copyFromPrompt(AppModel& model, const ScreenshotItem&, Pasteboard&)
{
    // AppModel::copyFromPrompt(item, pasteboard) is not there yet; its result is not used.
    assertMainThread();
    (void)model;
}

Task<std::optional<QString>> copyTextFromPrompt(QPointer<AppModel>, QUuid, std::shared_ptr<Pasteboard>)
{
    // AppModel::copyTextFromPrompt(id, pasteboard) is not there yet; its notice's text is what
    // this gives.
    co_return std::nullopt;
}

Task<std::optional<QString>> setWindowExtraction(QPointer<AppModel>, bool)
{
    // AppModel::setWindowExtraction(on) is not there yet; its notice's text is what this gives.
    co_return std::nullopt;
}

void moveToTrash(AppModel& model, const ScreenshotItem&)
{
    // AppModel::moveToTrash(item, ErrorScope::prompt, DisposalReason::chosen) is not there yet.
    assertMainThread();
    (void)model;
}

void dismissPrompt(AppModel& model)
{
    // AppModel::dismissPrompt() is not there yet.
    assertMainThread();
    (void)model;
}

} // namespace quillfern::PromptModelCalls
