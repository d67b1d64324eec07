/*
 * Keeps each dialog over the Inbox in step with one property of the presentation or model, matched
 * by id. When the property is unchanged, the open dialog stays, and deletion confirmations are
 * reworded. When it has changed, the old dialog is disconnected and closed, and a new one is
 * opened through `presentOver`. Each dialog's `finished` handler clears its property only while
 * the property still holds the same id, so a newer request set meanwhile survives. The editor path
 * also releases the protected record whenever its request ends or is replaced.
 */
#include "inbox/ContentView.h"
#include "popup/ActionButtonStyle.h"
#include "inbox/LiteralText.h"

#include "inbox/DeletionConfirmationBox.h"
#include "inbox/InboxModelActions.h"
#include "inbox/QuickLookWindow.h"
#include "inbox/RecognizedTextSheet.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/PlainMessageBox.h"
#include "popup/DeletionOffer.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace quillfern {

void ContentView::presentOver(QDialog* dialog)
{
    // Closing gives the keyboard back to where it was in this window.
    QWidget* focus = QApplication::focusWidget();
    // Only focus inside this window is remembered. The QPointer becomes null if that widget is
    // deleted while the dialog is open, and then no focus is set.
    QPointer<QWidget> before = focus && isAncestorOf(focus) ? focus : nullptr;
    connect(dialog, &QDialog::finished, this, [this, before] {
        // The window is activated first so that the focus set next lands in an active window.
        activateWindow();
        if (before)
            before->setFocus(Qt::OtherFocusReason);
    });
    dialog->open();
}

bool ContentView::deletesNow() const
{
    // Dereferences `model_`. Every caller here has checked it first.
    return DeletionConfirmation::deletes(presentation_->deletionReason(), model_->deletesChosenImmediately(),
                                         model_->deletesExpiredImmediately());
}

void ContentView::presentDeletion()
{
    const auto& candidate = presentation_->deletionCandidate();
    // Both id and URL must match. For example, a record renamed while its question is open counts
    // as a new request, so the box reopens naming the new file.
    const bool sameRequest = candidate && shownCandidate_ && candidate->id == shownCandidate_->id
                             && candidate->url == shownCandidate_->url;
    if (singleDialog_ && sameRequest && model_) {
        // Worded again on every draw: a setting changed meanwhile changes what it promises.
        const bool deletes = deletesNow();
        singleDialog_->setWords(DeletionConfirmation::single(literalText(candidate->url.fileName()), deletes), deletes);
        return;
    }
    if (singleDialog_) {
        // Another record asks now: the open question gives way without answering.
        singleDialog_->disconnect(this);
        singleDialog_->close();
        singleDialog_ = nullptr;
    }
    // Records what is shown, or nothing, so the next draw can compare against it.
    shownCandidate_ = candidate;
    if (!candidate || !model_)
        return;
    auto* box = new DeletionConfirmationBox(this);
    const bool deletes = deletesNow();
    box->setWords(DeletionConfirmation::single(literalText(candidate->url.fileName()), deletes), deletes);
    // A copy is captured so the answer acts on the record that was asked about, whatever the
    // candidate becomes meanwhile.
    const ScreenshotItem record = *candidate;
    connect(box, &QMessageBox::finished, this, [this, box, record] {
        // Cleared only if it is still this record; a newer candidate is left for the next draw.
        if (presentation_->deletionCandidate() && presentation_->deletionCandidate()->id == record.id)
            presentation_->setDeletionCandidate(std::nullopt);
        shownCandidate_.reset();
        // What the question said is what happens.
        if (box->isConfirmed() && model_)
            InboxModelActions::moveToTrash(*model_, record, AppModel::ErrorScope::inbox, box->confirmedReason());
    });
    singleDialog_ = box;
    presentOver(box);
}

void ContentView::presentBatchDeletion()
{
    const auto& request = presentation_->batchDeletion();
    if (batchDialog_ && request && request->id == shownBatchID_ && model_) {
        const bool deletes = deletesNow();
        batchDialog_->setWords(DeletionConfirmation::batch(request->fileNames, deletes), deletes);
        return;
    }
    if (batchDialog_) {
        batchDialog_->disconnect(this);
        batchDialog_->close();
        batchDialog_ = nullptr;
    }
    // A null QUuid stands for no batch shown.
    shownBatchID_ = request ? request->id : QUuid();
    if (!request || !model_)
        return;
    auto* box = new DeletionConfirmationBox(this);
    const bool deletes = deletesNow();
    box->setWords(DeletionConfirmation::batch(request->fileNames, deletes), deletes);
    // The request is copied so the handler trashes exactly the ids the question listed.
    const InboxPresentation::BatchDeletionRequest shown = *request;
    connect(box, &QMessageBox::finished, this, [this, box, shown] {
        if (presentation_->batchDeletion() && presentation_->batchDeletion()->id == shown.id)
            presentation_->setBatchDeletion(std::nullopt);
        shownBatchID_ = QUuid();
        if (box->isConfirmed() && model_)
            InboxModelActions::moveItemsToTrash(*model_, shown.ids, AppModel::ErrorScope::inbox, box->confirmedReason());
    });
    batchDialog_ = box;
    presentOver(box);
}

void ContentView::presentError()
{
    const auto error = model_ ? model_->inboxError() : std::nullopt;
    // An alert for the same error id is left as it is, not reworded.
    if (errorAlert_ && error && error->id == shownErrorID_)
        return;
    if (errorAlert_) {
        errorAlert_->disconnect(this);
        errorAlert_->close();
        errorAlert_ = nullptr;
    }
    shownErrorID_ = error ? error->id : QUuid();
    if (!error)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("inboxErrorAlert"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The model's words, shown as they are.
    setPlainTexts(*box, error->title, error->message);
    box->setStandardButtons(QMessageBox::Ok);
    // Screenshots on a drive without a Trash can only be deleted for good: the alert offers it.
    QPushButton* deleteOffer = nullptr;
    if (!error->deletionOffer.isEmpty()) {
        deleteOffer = box->addButton(DeletionOffer::buttonTitle(), QMessageBox::DestructiveRole);
        deleteOffer->setObjectName(QStringLiteral("deleteImmediatelyButton"));
        applyActionButtonStyle(deleteOffer, ActionButtonStyle::destructive);
    }
    // The box deletes itself when closed; the QPointer then reads null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    const ScopedError shown = *error;
    connect(box, &QMessageBox::finished, this, [this, box, shown, deleteOffer] {
        // Clears the error only if it is still the one shown, so an error raised meanwhile is kept
        // for the next draw.
        if (model_ && model_->inboxError() && model_->inboxError()->id == shown.id)
            model_->setInboxError(std::nullopt);
        shownErrorID_ = QUuid();
        // Ok, or closing the box, ends here. Only a click on the offer button goes on to delete.
        if (!model_ || !deleteOffer || box->clickedButton() != deleteOffer)
            return;
        // Records are looked up from the error at the moment of the click; when none remain,
        // nothing is moved.
        const std::vector<ScreenshotItem> records = DeletionOffer::records(*model_, shown);
        if (!records.empty())
            InboxModelActions::moveItemsToTrash(*model_, records, AppModel::ErrorScope::inbox, DisposalReason::deleteImmediately);
    });
    errorAlert_ = box;
    presentOver(box);
}

void ContentView::presentRecognizedText()
{
    const auto& request = presentation_->recognizedText();
    // The sheet closes when the request ends or switches to another record. Its close callback is
    // disconnected first and the sheet is deleted later.
    if (textSheet_ && (!request || request->itemID != shownTextID_)) {
        textSheet_->disconnect(this);
        textSheet_->close();
        textSheet_->deleteLater();
        textSheet_ = nullptr;
    }
    if (!request || !model_)
        return;
    if (!textSheet_) {
        shownTextID_ = request->itemID;
        const QUuid id = request->itemID;
        std::weak_ptr<InboxPresentation> weak = presentation_;
        // A weak pointer keeps the sheet's callback from holding the presentation alive. The
        // callback clears the request only while it still names this record.
        auto* sheet = new RecognizedTextSheet(*services_.pasteboard, [weak, id] {
            const auto presentation = weak.lock();
            if (presentation && presentation->recognizedText() && presentation->recognizedText()->itemID == id)
                presentation->setRecognizedText(std::nullopt);
        }, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        textSheet_ = sheet;
        presentOver(sheet);
    }
    // Read again on every change, so text that lands while the sheet is open replaces the wait.
    const auto record = findRecord(*model_, request->itemID);
    // Gives the record's text, or nothing when the record is gone or has none, along with whether
    // extraction for it is still running.
    textSheet_->setInputs(record ? record->recognizedText : std::nullopt,
                          presentation_->extractingTextIDs().contains(request->itemID));
}

void ContentView::presentQuickLook()
{
    const auto& url = presentation_->quickLookURL();
    // With no URL, the window is hidden but kept, to be reused for the next URL.
    if (!url) {
        if (quickLook_ && quickLook_->isVisible())
            quickLook_->hide();
        return;
    }
    if (!quickLook_ && model_) {
        std::weak_ptr<InboxPresentation> weak = presentation_;
        // Made once and reused. Its callback clears the URL through a weak pointer, so it does
        // nothing once the presentation is gone.
        quickLook_ = new QuickLookWindow(*model_->runtime().runner, model_->dependencies().isDataless,
                                         [weak] {
                                             if (const auto presentation = weak.lock())
                                                 presentation->setQuickLookURL(std::nullopt);
                                         },
                                         this);
    }
    if (!quickLook_)
        return;
    // The URL is set only when it differs, so a redraw with the same URL does not load it again.
    if (quickLook_->url() != *url)
        quickLook_->setURL(*url);
    // Shown and activated only when hidden, so each redraw does not pull it to the front again.
    if (!quickLook_->isVisible()) {
        quickLook_->show();
        quickLook_->activateWindow();
    }
}

void ContentView::presentEditor()
{
    const auto& request = presentation_->editor();
    // The same request id means the sheet and the held record stay as they are.
    const bool sameRequest = request && heldEditor_ && request->id == heldEditor_->id;
    if (sameRequest)
        return;
    // The request ended, by whatever route, or another took its place: its record is free again.
    if (heldEditor_ && model_)
        InboxModelActions::releaseItem(*model_, heldEditor_->item.id);
    // Held before the sheet is made, so the destructor and the next draw know which record to
    // release.
    heldEditor_ = request;
    if (editorSheet_) {
        editorSheet_->disconnect(this);
        editorSheet_->close();
        editorSheet_->deleteLater();
        editorSheet_ = nullptr;
    }
    if (!request)
        return;
    QDialog* sheet = makeEditorSheet(*request);
    if (!sheet) {
        // A request this window can't show ends at once, rather than leaving the window modal and
        // the record protected with nothing on screen.
        presentation_->setEditor(std::nullopt);
        return;
    }
    const QUuid id = request->id;
    // Clearing the editor triggers a later draw, which then releases the held record through the
    // path above.
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (presentation_->editor() && presentation_->editor()->id == id)
            presentation_->setEditor(std::nullopt);
    });
    // Window-modal: it blocks this window only, not the program's other windows.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    editorSheet_ = sheet;
    presentOver(sheet);
}

} // namespace quillfern
