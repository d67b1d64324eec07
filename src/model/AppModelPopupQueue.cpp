// The popup queue: which screenshot the popup shows, what a screen reader hears when one comes up,
// Dismiss, and the review shortcut that brings the popup back.

#include "model/AppModel.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "services/AccessibilityAnnouncement.h"

#include <algorithm>
#include <utility>

namespace quillfern {

void AppModel::presentNextPrompt()
{
    assertMainThread();
    // Ids whose screenshot was decided or removed meanwhile leave without a word. The pending ids
    // are kept up to date with the list: a backlog of thousands is checked without a walk over
    // every record, which the landing of a decision on thousands would pay again.
    std::vector<QUuid> queue = promptQueue_;
    std::erase_if(queue, [this](const QUuid& id) { return !waitingRecords_.isPending(id); });
    if (queue.size() != promptQueue_.size())
        setPromptQueue(std::move(queue));

    CapturePromptPresenting* presenter = dependencies_.promptPresenter.get();
    const std::optional<QUuid> current = currentPromptID();
    const std::optional<ScreenshotItem> record = current ? firstItem(*current) : std::nullopt;
    if (!record) {
        setVisiblePrompt(std::nullopt);
        // Until the popup exists, an empty presenter is a popup that is never shown.
        if (presenter)
            presenter->hide();
        return;
    }
    // An error about one screenshot never stays on the popup of the next.
    setPromptError(std::nullopt);
    setVisiblePrompt(record->id);
    const QPointer<AppModel> self(this);
    if (presenter)
        presenter->show(*record, this);
    // The popup may call back into the model, which could let it go.
    if (!self)
        return;
    // The review shortcut was pressed for this screenshot while it was still on its way.
    if (std::exchange(reviewAwaitsArrival_, false)) {
        reviewWait_.cancel();
        focusPrompt();
        if (!self)
            return;
    }
    // Back after a Trash that could not happen: what went wrong is what is said.
    if (!returnsQuietly_) {
        postAccessibilityAnnouncement(promptAnnouncement(announcesShortcutHint_),
                                      announcesPromptChangesPolitely_ ? AnnouncementPriority::low
                                                                      : AnnouncementPriority::high);
    }
    startPromptCountdown(record->id);
}

void AppModel::setVisiblePrompt(const std::optional<QUuid>& id)
{
    assertMainThread();
    if (id == lastVisiblePromptID_)
        return;
    lastVisiblePromptID_ = id;
    // A name typed for the previous screenshot is not carried over.
    promptNameEdit_.reset();
    clearWindowExtraction();
    setPromptContentGeneration(promptContentGeneration_ + 1);
}

QString AppModel::promptAnnouncement(bool includesShortcutHint) const
{
    assertMainThread();
    const long long waiting = std::max<long long>(static_cast<long long>(promptQueue_.size()) - 1, 0);
    std::optional<QString> hint;
    if (includesShortcutHint && !hotKeyError_ && hotKeyShortcut_)
        hint = HotKeyShortcut::spelledOutDescription(hotKeyShortcut_->keyCode, hotKeyShortcut_->modifiers);

    if (waiting == 0 && hint) {
        //: Spoken when the screenshot popup appears. %@ is the review shortcut spelled out key by key.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot ready for a decision. Press %@ to review it."),
                         {*hint});
    }
    if (waiting == 0) {
        //: Spoken when the screenshot popup appears and no review shortcut is set.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot ready for a decision."));
    }
    if (hint) {
        //: Spoken when the screenshot popup appears while more screenshots wait. %lld is how many more wait; %@ is the review shortcut spelled out key by key.
        return localized(QT_TRANSLATE_NOOP("Quillfern",
                                           "Screenshot ready for a decision. %lld more waiting. Press %@ to review it."),
                         {waiting, *hint});
    }
    //: Spoken when the screenshot popup appears while more screenshots wait and no review shortcut is set. %lld is how many more wait.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot ready for a decision. %lld more waiting."), {waiting});
}

void AppModel::dismissPrompt()
{
    assertMainThread();
    // The record stays pending; the review shortcut or the next launch brings it back.
    if (const auto current = currentPromptID())
        resolvePrompts({*current});
}

void AppModel::reviewScreenshot()
{
    assertMainThread();
    const QPointer<AppModel> self(this);
    if (promptQueue_.empty()) {
        // The person has just pressed the shortcut: naming it again would only be noise.
        announcesShortcutHint_ = false;
        std::vector<ScreenshotItem> waiting;
        std::copy_if(items_.begin(), items_.end(), std::back_inserter(waiting), [this](const ScreenshotItem& item) {
            return offersPromptAtStart(item);
        });
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const ScreenshotItem& a, const ScreenshotItem& b) { return a.createdAt < b.createdAt; });
        for (const ScreenshotItem& item : waiting) {
            // Presenting reaches the popup, which could let the model go.
            if (!self)
                return;
            enqueuePrompt(item.id);
        }
        if (!self)
            return;
        announcesShortcutHint_ = true;
    }
    if (currentPromptID()) {
        focusPrompt();
        return;
    }
    // A screenshot that has landed and is still being read is the one the person means: pressed
    // a moment after it landed, the shortcut would otherwise find nothing and its popup come up
    // without the keyboard. Its popup takes the keyboard as it comes up, if it does soon.
    if (screenshotsOnTheirWay()) {
        awaitArrivalForReview();
        return;
    }
    // Pressed at once after it landed, the file may not even have been listed: the watcher gathers
    // a folder's changes for a moment before it looks. It looks now, and the review waits for the
    // look. A quiet folder has nothing to look at, and nothing to review is said at once.
    const bool looking = dependencies_.monitor->lookAtChangesNow([self] {
        if (self)
            self->finishReviewLook();
    });
    if (!self)
        return;
    if (looking) {
        awaitArrivalForReview();
        return;
    }
    announceNothingToReview();
}

void AppModel::awaitArrivalForReview()
{
    const QPointer<AppModel> self(this);
    reviewAwaitsArrival_ = true;
    reviewWait_.cancel();
    reviewWait_ = runtime_.loop->after(kReviewWaitsForArrival, [self] {
        if (self)
            self->endReviewWait();
    });
}

void AppModel::finishReviewLook()
{
    assertMainThread();
    // A file the look found is on its way now, and its popup is still waited for.
    if (reviewAwaitsArrival_ && !arrivalLookRunning_ && !screenshotsOnTheirWay())
        endReviewWait();
}

void AppModel::focusPrompt()
{
    assertMainThread();
    const QPointer<AppModel> self(this);
    if (CapturePromptPresenting* presenter = dependencies_.promptPresenter.get())
        presenter->focus();
    if (!self)
        return;
    setPromptFocusRequest(promptFocusRequest_ + 1);
}

void AppModel::announceNothingToReview()
{
    //: Spoken when the review shortcut or the Review Screenshot command is used and no screenshot waits for a decision.
    postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "No screenshots are waiting for a decision.")),
                                  AnnouncementPriority::high);
}

void AppModel::endReviewWait()
{
    assertMainThread();
    if (!std::exchange(reviewAwaitsArrival_, false))
        return;
    reviewWait_.cancel();
    announceNothingToReview();
}

} // namespace quillfern
