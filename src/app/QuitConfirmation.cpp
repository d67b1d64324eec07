#include "app/QuitConfirmation.h"

#include "platform/Localization.h"

#include <QPushButton>

namespace quillfern {

QuitConfirmation::QuitConfirmation(std::int64_t waitingCount, QWidget* parent)
    : QMessageBox(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setIcon(QMessageBox::Question);
    setTextFormat(Qt::PlainText);
    //: Title of the alert shown when quitting Quillfern while screenshots are still waiting for a decision in the popup. Use the platform wording for a quit confirmation.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Quit Quillfern?")));
    setWaitingCount(waitingCount);
    quitButton_ = addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Quit Quillfern")), QMessageBox::AcceptRole);
    cancelButton_ = addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Cancel")), QMessageBox::RejectRole);
    // Return cancels: quitting is never the answer a stray key gives. It quits only on the Quit
    // button once the person has moved the focus there, as Return presses a focused button here.
    auto* cancel = static_cast<QPushButton*>(cancelButton_);
    setDefaultButton(cancel);
    setEscapeButton(cancel);
}

void QuitConfirmation::closeAsNothingWaits()
{
    nothingWaits_ = true;
    done(QDialog::Accepted);
}

void QuitConfirmation::setWaitingCount(std::int64_t waitingCount)
{
    //: Message of the alert shown when quitting Quillfern while screenshots are still waiting for a decision in the popup. %lld is how many are waiting. Nothing is lost by quitting: the point is that Quillfern stops watching, so a screenshot taken while it isn’t running never gets a popup. Don’t phrase it as an error. Plural: vary by the number.
    setInformativeText(localized(
        QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots are still waiting for a decision. They’ll be waiting again the "
                                       "next time you open Quillfern, but a screenshot you take while it’s closed is "
                                       "saved without a popup."),
        {static_cast<long long>(waitingCount)}));
}

} // namespace quillfern
