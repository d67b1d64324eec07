/*
 * Each offer and alert is recorded, and only the latest callback of each kind is kept, so showing
 * another before the answer replaces the first, which is then never called.
 */
#pragma once

#include "platform/SoftwareUpdatePresenting.h"
#include "support/CallLog.h"

#include <functional>
#include <utility>
#include <vector>

namespace quillfern {

// Keeps what the update component showed open until the test answers it.
class FakeUpdatePresenter final : public SoftwareUpdatePresenting {
public:
    struct Alert {
        QString title;
        QString message;
    };

    void showOffer(const UpdateOffer& offer, std::function<void(bool)> done) override
    {
        CallLog::note(log, "offer");
        offers.push_back(offer);
        openOffer = std::move(done);
    }
    void showAlert(const QString& title, const QString& message, std::function<void()> done) override
    {
        CallLog::note(log, "alert");
        alerts.push_back({title, message});
        openAlert = std::move(done);
    }

    // True while an offer or an alert still waits for its answer.
    bool isOpen() const { return openOffer || openAlert; }
    // The callback is taken out before it runs, so isOpen is already false inside it and an offer
    // shown from within it stays open.
    void answerOffer(bool openDownloadPage) { std::exchange(openOffer, {})(openDownloadPage); }
    void closeAlert() { std::exchange(openAlert, {})(); }

    std::vector<UpdateOffer> offers;
    std::vector<Alert> alerts;
    std::function<void(bool)> openOffer;
    std::function<void()> openAlert;
    CallLog* log = nullptr;
};

} // namespace quillfern
