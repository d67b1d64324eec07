/*
 * Opens each update window as a parentless dialog that deletes itself once closed; its finished
 * signal calls the caller's `done`, and a guarded pointer to the latest window lets the destructor
 * close it without calling back.
 */
#include "platform/LiveSoftwareUpdatePresenter.h"

#include "platform/UpdateOfferDialog.h"
#include "platform/PlainMessageBox.h"

#include <QMessageBox>

namespace quillfern {

LiveSoftwareUpdatePresenter::~LiveSoftwareUpdatePresenter()
{
    if (window_) {
        // Disconnecting first cuts the finished connection, so deleting the window here never runs
        // the caller's callback.
        window_->disconnect();
        delete window_.data();
    }
}

void LiveSoftwareUpdatePresenter::showOffer(const UpdateOffer& offer, std::function<void(bool)> done)
{
    auto* dialog = new UpdateOfferDialog(offer);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only an accepted dialog asks for the download page; any other result, closing the window
    // included, passes false.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    window_ = dialog;
    dialog->open();
}

void LiveSoftwareUpdatePresenter::showAlert(const QString& title, const QString& message, std::function<void()> done)
{
    auto* box = new QMessageBox(QMessageBox::Information, title, QString(), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("updateAlert"));
    // The feed's and the network's words are shown as they are.
    setPlainTexts(*box, title, message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [done = std::move(done)](int) { done(); });
    window_ = box;
    box->open();
}

} // namespace quillfern
