#include "popup/CapturePromptView.h"

#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "popup/DeletionOffer.h"
#include "popup/PromptModelCalls.h"
#include "popup/PromptPreview.h"
#include "popup/ScreenshotDeletionAlert.h"
#include "popup/ShareFailure.h"
#include "services/AccessibilityAnnouncement.h"

#include <QFileInfo>

#include <algorithm>

// The card's actions: each press ends in one call of PromptModelCalls, after the action gate, and
// what the card says afterwards depends on the record as the model has left it.

namespace quillfern {

void CapturePromptView::markTemporary()
{
    if (!model_ || !passesGate())
        return;
    decided_ = true;
    PromptModelCalls::makeTemporaryFromPrompt(*model_, content_.item.id, duration_, nameText_);
    //: Spoken after the popup marked a screenshot Temporary.
    announceIfRecordIs(ScreenshotItem::State::temporary,
                       localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot marked as temporary.")));
}

void CapturePromptView::keep()
{
    if (!model_ || !passesGate())
        return;
    decided_ = true;
    PromptModelCalls::keepFromPrompt(*model_, content_.item.id, nameText_);
    //: Spoken after the popup kept a screenshot for good.
    announceIfRecordIs(ScreenshotItem::State::permanent, localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot kept.")));
}

void CapturePromptView::announceIfRecordIs(ScreenshotItem::State state, const QString& text) const
{
    // A decision the model declined, or that failed, is not spoken.
    const std::optional<ScreenshotItem> record = currentRecord();
    if (record && record->state == state)
        postAccessibilityAnnouncement(text, AnnouncementPriority::low);
}

void CapturePromptView::copy()
{
    if (!model_ || !passesGate())
        return;
    // The model announces the copy, or shows why it failed.
    PromptModelCalls::copyFromPrompt(*model_, content_.item, environment_.pasteboard);
}

void CapturePromptView::moveToTrash()
{
    if (!model_ || !passesGate())
        return;
    decided_ = true;
    const ScreenshotItem item = content_.item;
    if (!model_->deletesChosenImmediately()) {
        finishMoveToTrash(model_, item, false);
        return;
    }
    // The answer may come after this card is gone: it goes on with the model and the record as
    // they were asked about, and does what the question said when it was answered.
    ScreenshotDeletionAlert* alert = confirmScreenshotDeletion(
        QFileInfo(item.url.path()).fileName(), this, environment_.windows.get(),
        [model = model_, item](bool confirmed, bool deletes) {
            if (confirmed)
                finishMoveToTrash(model, item, deletes);
        });
    // Settings stay open beside the popup: the question follows the person's choice there.
    connect(model_, &AppModel::deletesChosenImmediatelyChanged, alert, [alert, model = model_] {
        if (model)
            alert->setDeletes(model->deletesChosenImmediately());
    });
    closeWithRecord(alert, item.id);
}

void CapturePromptView::closeWithRecord(QDialog* question, const QUuid& id) const
{
    // A question about a screenshot that has left the Inbox (kept by the countdown elsewhere,
    // deleted in the Inbox, gone from the folder) has nothing left to answer for.
    connect(model_, &AppModel::itemsChanged, question, [question, model = model_, id] {
        if (model && !model->indexOfItem(id))
            question->reject();
    });
}

void CapturePromptView::finishMoveToTrash(QPointer<AppModel> model, const ScreenshotItem& item, bool deletes)
{
    assertMainThread();
    const auto isRecorded = [&] {
        const std::vector<ScreenshotItem>& items = model->items();
        return std::any_of(items.begin(), items.end(), [&](const ScreenshotItem& record) { return record.id == item.id; });
    };
    // Gone by another route meanwhile: this action did nothing to speak of.
    if (!model || !isRecorded())
        return;
    // The file step runs on a worker; the announcement waits for its answer.
    PromptModelCalls::moveToTrash(*model, item, deletes, [deletes](bool removed) {
        // Kept, the record stays, and the model shows why in the popup.
        if (!removed)
            return;
        postAccessibilityAnnouncement(deletes ?
                                          //: Spoken after the popup deleted a screenshot's file for good.
                                          localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot deleted."))
                                              :
                                          //: Spoken after the popup moved a screenshot to the Trash.
                                          localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot moved to Trash.")),
                                      AnnouncementPriority::low);
    });
}

void CapturePromptView::dismiss()
{
    if (!model_ || !passesGate())
        return;
    decided_ = true;
    PromptModelCalls::dismissPrompt(*model_);
}

void CapturePromptView::cancelNameEdit()
{
    if (nameText_ != nameSeed_) {
        setNameText(nameSeed_);
        return;
    }
    dismiss();
}

void CapturePromptView::dismissError()
{
    if (!model_ || !passesGate())
        return;
    model_->setPromptError(std::nullopt);
}

void CapturePromptView::deleteInstead()
{
    if (!model_ || !passesGate() || !content_.error)
        return;
    // The popup's errors are about its own screenshot; the offer stands for it while it is there.
    const std::vector<ScreenshotItem> offered = DeletionOffer::records(*model_, *content_.error);
    const auto own = std::find_if(offered.begin(), offered.end(),
                                  [&](const ScreenshotItem& record) { return record.id == content_.item.id; });
    if (own == offered.end())
        return;
    const ScreenshotItem item = *own;
    const QUuid errorID = content_.error->id;
    // Deleting is what the person chose here, whatever Settings say: the question stays one of
    // deleting, and the model still checks that the file is the screenshot's own.
    ScreenshotDeletionAlert* alert = confirmScreenshotDeletion(
        QFileInfo(item.url.path()).fileName(), this, environment_.windows.get(),
        [model = model_, item, errorID](bool confirmed, bool) {
            if (!confirmed || !model)
                return;
            if (model->promptError() && model->promptError()->id == errorID)
                model->setPromptError(std::nullopt);
            finishMoveToTrash(model, item, true);
        });
    closeWithRecord(alert, item.id);
}

void CapturePromptView::copyText()
{
    if (isCopyingText_ || !model_ || !passesGate())
        return;
    isCopyingText_ = true;
    render();
    spawn(*environment_.loop,
          runCopyText(QPointer<CapturePromptView>(this), model_, content_.item.id, environment_.pasteboard));
}

Task<void> CapturePromptView::runCopyText(QPointer<CapturePromptView> card, QPointer<AppModel> model, QUuid id,
                                          std::shared_ptr<Pasteboard> pasteboard)
{
    const std::optional<QString> notice = co_await PromptModelCalls::copyTextFromPrompt(model, id, pasteboard);
    // The card may have gone with its screenshot meanwhile; the model has done its part.
    if (!card)
        co_return;
    card->isCopyingText_ = false;
    card->render();
    if (notice)
        card->showNotice(*notice);
}

void CapturePromptView::extractWindow(bool on)
{
    // An ignored press leaves the toggle as it was: it shows the model's state.
    if (!model_ || !passesGate())
        return;
    spawn(*environment_.loop, runExtractWindow(QPointer<CapturePromptView>(this), model_, on));
}

Task<void> CapturePromptView::runExtractWindow(QPointer<CapturePromptView> card, QPointer<AppModel> model, bool on)
{
    const std::optional<QString> notice = co_await PromptModelCalls::setWindowExtraction(model, on);
    if (card && notice)
        card->showNotice(*notice);
}

void CapturePromptView::share()
{
    PromptPreviewTransfer transfer = preview_->transfer();
    if (!content_.showThumbnail) {
        // Without the preview there is no window to send: the whole file, under the typed name.
        const QUrl& url = content_.item.url;
        transfer = {url, std::nullopt, previewExportFileName(nameText_, url, false)};
    }
    spawn(*environment_.loop, runShare(model_, environment_.runner, environment_.openFile, std::move(transfer)));
}

Task<void> CapturePromptView::runShare(QPointer<AppModel> model, BackgroundRunner* runner,
                                       std::function<bool(const QUrl&)> openFile, PromptPreviewTransfer transfer)
{
    auto making = handOverInLine(*runner, transfer);
    const std::optional<PromptPreviewTransfer::Payload> payload = co_await making;
    if (!openFile)
        co_return;
    // Nothing to hand over, or no application took the file: the person is told, as in the Inbox.
    if (payload && openFile(payload->fileUrl))
        co_return;
    if (model)
        model->reportError(shareFailure({transfer.url}), AppModel::ErrorScope::prompt);
}

void CapturePromptView::showNotice(const QString& text)
{
    noticeDismissal_.cancel();
    notice_ = text;
    render();
    noticeDismissal_ = spawn(*environment_.loop, clearNoticeLater(QPointer<CapturePromptView>(this), kNoticeTime));
}

Task<void> CapturePromptView::clearNoticeLater(QPointer<CapturePromptView> card, Duration after)
{
    const bool slept = co_await sleepFor(after);
    if (!slept || !card)
        co_return;
    card->notice_.reset();
    card->render();
}

} // namespace quillfern
