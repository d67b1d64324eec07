/*
 * Builds the Inbox's window-modal warning box with a destructive confirm button and Cancel, then
 * lets callers set its words, see whether the confirm button was clicked, and turn the wording
 * shown into the reason handed on.
 */
#include "inbox/DeletionConfirmationBox.h"

#include "popup/ActionButtonStyle.h"
#include "platform/PlainMessageBox.h"

#include <QPushButton>

namespace quillfern {

DeletionConfirmationBox::DeletionConfirmationBox(QWidget* parent)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("deletionConfirmation"));
    setWindowModality(Qt::WindowModal);
    setIcon(QMessageBox::Warning);
    confirm_ = addButton(QString(), QMessageBox::DestructiveRole);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    applyActionButtonStyle(confirm_, ActionButtonStyle::destructive);
    QPushButton* cancel = addButton(QMessageBox::Cancel);
    setDefaultButton(cancel);
    setEscapeButton(cancel);
    // Deleted when closed, so no pointer to the box may be kept past its close.
    setAttribute(Qt::WA_DeleteOnClose);
}

void DeletionConfirmationBox::setWords(const DeletionConfirmation& words, bool deletes)
{
    // Stored before the early return, so the choice follows the latest call even when the words
    // are unchanged.
    deletes_ = deletes;
    // Set only when they change: a redraw must not reset what a screen reader is reading.
    if (words == shown_)
        return;
    shown_ = words;
    setPlainTexts(*this, words.title, words.message);
    confirm_->setText(words.confirmTitle);
}

bool DeletionConfirmationBox::isConfirmed() const
{
    return clickedButton() == confirm_;
}

DisposalReason DeletionConfirmationBox::confirmedReason() const
{
    return deletes_ ? DisposalReason::deleteImmediately : DisposalReason::trashOnly;
}

} // namespace quillfern
