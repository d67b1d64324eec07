#pragma once

#include "platform/SoftwareUpdatePresenting.h"

#include <QPointer>
#include <QWidget>

namespace quillfern {

// The component's windows as parentless dialogs opened with open(): the offer as an
// UpdateOfferDialog, alerts as message boxes with an OK button. Each deletes itself once closed.
// Main thread.
class LiveSoftwareUpdatePresenter final : public SoftwareUpdatePresenting {
public:
    LiveSoftwareUpdatePresenter() = default;
    // Closes what is still open without answering for it.
    ~LiveSoftwareUpdatePresenter() override;
    LiveSoftwareUpdatePresenter(const LiveSoftwareUpdatePresenter&) = delete;
    LiveSoftwareUpdatePresenter& operator=(const LiveSoftwareUpdatePresenter&) = delete;

    void showOffer(const UpdateOffer& offer, std::function<void(bool openDownloadPage)> done) override;
    void showAlert(const QString& title, const QString& message, std::function<void()> done) override;

    // The window opened last while it is open.
    QWidget* openWindow() const { return window_; }

private:
    QPointer<QWidget> window_;
};

} // namespace quillfern
