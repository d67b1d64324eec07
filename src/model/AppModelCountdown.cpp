// The model's side of the popup countdown: whether a countdown holds, and what a countdown that
// ran out does to its screenshot.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "records/FilenameRules.h"
#include "services/CapturePromptPresenting.h"

namespace quillfern {

bool AppModel::isCountdownPaused(const QUuid& id) const
{
    assertMainThread();
    // Work in progress on any screenshot holds its countdown, shown or not.
    if (protectedItems_.contains(id) || isEditingPromptName(id) || isDetectingWindow(id) || isSavingWindow(id))
        return true;
    // The rest concerns what the person sees of the popup.
    if (currentPromptID() != id)
        return false;
    const CapturePromptPresenting* presenter = dependencies_.promptPresenter.get();
    if (presenter && presenter->isUserEngaged())
        return true;
    return promptError_.has_value();
}

std::function<bool(const QUuid&)> AppModel::countdownPauseTest(const QPointer<AppModel>& model)
{
    // Nothing is decided without the model.
    return [model](const QUuid& id) { return !model || model->isCountdownPaused(id); };
}

bool AppModel::isEditingPromptName(const QUuid& id) const
{
    assertMainThread();
    return promptNameEdit_ && promptNameEdit_->id == id && (promptNameEdit_->isEdited || promptNameEdit_->isFocused);
}

bool AppModel::isDetectingWindow(const QUuid& id) const
{
    assertMainThread();
    return promptWindowExtraction_ && promptWindowExtraction_->itemID == id && promptWindowExtraction_->phase.isDetecting();
}

void AppModel::handlePromptTimeout(const QUuid& id)
{
    assertMainThread();
    if (!popupAutoSaveEnabled_)
        return;
    const auto found = indexOfItem(id);
    if (!found || items_[*found].state != ScreenshotItem::State::pending || isBeingDisposed(items_[*found]))
        return;

    // A name the person typed never gets here: an edited field holds the countdown. Only the
    // suggestion applies, and only once a description shows the analysis finished.
    std::optional<QString> name;
    {
        const ScreenshotItem& record = items_[*found];
        if (screenshotNaming_ == ScreenshotNaming::suggested && record.imageDescription && record.suggestedName)
            name = sanitizedFilename(*record.suggestedName);
    }

    if (promptWindowExtraction_ && promptWindowExtraction_->itemID == id) {
        // The window is written on a worker first; the countdown of a window being written holds.
        if (!isSavingWindow(id))
            spawn(*runtime_.loop, timingOutPrompt(QPointer<AppModel>(this), id, name));
        return;
    }
    finishPromptTimeout(id, name, false);
}

Task<void> AppModel::timingOutPrompt(QPointer<AppModel> model, QUuid id, std::optional<QString> name)
{
    if (!model)
        co_return;
    bool extractionFailed = false;
    try {
        Task<void> saving = model->saveExtractedWindow(id);
        co_await saving;
    } catch (...) {
        extractionFailed = true;
    }
    if (!model)
        co_return;
    // The screenshot stays whole; the banner is the only trace.
    if (extractionFailed)
        model->clearWindowExtraction();
    const std::optional<ScreenshotItem> record = model->firstItem(id);
    if (!record || record->state != ScreenshotItem::State::pending)
        co_return;
    model->finishPromptTimeout(id, name, extractionFailed);
}

void AppModel::finishPromptTimeout(const QUuid& id, const std::optional<QString>& name, bool extractionFailed)
{
    const QPointer<AppModel> self(this);
    const auto position = indexOfItem(id);
    if (!position)
        return;
    ScreenshotItem item = items_[*position];
    item.state = ScreenshotItem::State::permanent;
    item.expiresAt.reset();
    setItem(*position, std::move(item));
    if (extractionFailed)
        setBackgroundIssue(BackgroundIssue::automaticExtractionFailed());

    // The program renames of its own accord here: only its own file, and only inside the watched
    // folder; anything else keeps its name, and the decision stands whatever the rename gives. The
    // rename runs on a worker and saves what it changed once it lands.
    if (name) {
        renameInTurn({{id, *name}}, true, [this, extractionFailed](std::vector<RenameAnswer> answers) {
            const RenameOutcome outcome = answers.front().outcome;
            if (outcome == RenameOutcome::renamed)
                saveNow();
            else if (outcome != RenameOutcome::unchanged && !extractionFailed)
                setBackgroundIssue(BackgroundIssue::automaticRenameFailed());
        });
        if (!self)
            return;
    }

    expirationScheduler_.removeExpiration(id);
    resolvePrompts({id});
    // The next screenshot's popup could let the model go.
    if (!self)
        return;
    saveNow();
}

} // namespace quillfern
