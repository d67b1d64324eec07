#include "popup/PromptModelCalls.h"

#include "model/AppModel.h"
#include "model/PromptPreviewNotice.h"

namespace quillfern::PromptModelCalls {

namespace {

std::optional<QString> noticeText(const std::optional<PromptPreviewNotice>& notice)
{
    if (!notice)
        return std::nullopt;
    return text(*notice);
}

} // namespace

void makeTemporaryFromPrompt(AppModel& model, const QUuid& id, TemporaryDuration duration, const QString& name)
{
    assertMainThread();
    model.makeTemporaryFromPrompt(id, duration, name);
}

void keepFromPrompt(AppModel& model, const QUuid& id, const QString& name)
{
    assertMainThread();
    model.keepFromPrompt(id, name);
}

void copyFromPrompt(AppModel& model, const ScreenshotItem& item, std::shared_ptr<Pasteboard> pasteboard)
{
    // A failure is reported by the model into the popup's banner; the card has nothing to add.
    assertMainThread();
    model.copyFromPrompt(item, std::move(pasteboard));
}

Task<std::optional<QString>> copyTextFromPrompt(QPointer<AppModel> model, QUuid id, std::shared_ptr<Pasteboard> pasteboard)
{
    // `pasteboard` is held here for as long as the model's task may write to it.
    if (!model || !pasteboard)
        co_return std::nullopt;
    co_return noticeText(co_await model->copyTextFromPrompt(id, *pasteboard));
}

Task<std::optional<QString>> setWindowExtraction(QPointer<AppModel> model, bool on)
{
    if (!model)
        co_return std::nullopt;
    co_return noticeText(co_await model->setWindowExtraction(on));
}

void moveToTrash(AppModel& model, const ScreenshotItem& item, bool deletes, std::function<void(bool removed)> done)
{
    assertMainThread();
    // What the popup said is what happens: a confirmed deletion stays one, and a question that
    // promised the Trash never deletes.
    model.moveToTrash(item, AppModel::ErrorScope::prompt,
                      deletes ? AppModel::DisposalReason::deleteImmediately : AppModel::DisposalReason::trashOnly,
                      [done = std::move(done)](AppModel::TrashOutcome outcome) { done(outcome == AppModel::TrashOutcome::removed); });
}

void dismissPrompt(AppModel& model)
{
    assertMainThread();
    model.dismissPrompt();
}

} // namespace quillfern::PromptModelCalls
