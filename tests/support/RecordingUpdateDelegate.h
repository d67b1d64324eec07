/*
 * Test delegate for the software update component that writes each of its five notices as a short
 * tag into a shared CallLog, so tests can check which notices came and in what order.
 */
#pragma once

#include "platform/SoftwareUpdateComponent.h"
#include "support/CallLog.h"

namespace quillfern {

// Notes the component's notices in the call log.
class RecordingUpdateDelegate final : public SoftwareUpdateComponent::Delegate {
public:
    explicit RecordingUpdateDelegate(CallLog& log)
        : log_(log)
    {
    }
    void updaterWillRelaunchApplication() override { CallLog::note(&log_, "willRelaunch"); }
    void updaterDidAbortWithError() override { CallLog::note(&log_, "aborted"); }
    void userInterfaceWillShowUpdate() override { CallLog::note(&log_, "willShowUpdate"); }
    void userInterfaceWillShowModalAlert() override { CallLog::note(&log_, "willShowAlert"); }
    void userInterfaceWillEndInteraction() override { CallLog::note(&log_, "willEnd"); }

private:
    // Held by reference: the log must outlive this delegate.
    CallLog& log_;
};

} // namespace quillfern
