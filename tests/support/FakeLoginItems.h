/*
 * A login-item service held in memory: status() answers currentStatus, and registerItem and
 * unregister switch it to enabled or notRegistered unless the matching error is set and thrown
 * first.
 */
#pragma once

#include "services/LoginItemService.h"
#include "support/CallLog.h"

#include <optional>

namespace quillfern {

class FakeLoginItems final : public LoginItemService {
public:
    Status status() const override
    {
        CallLog::note(log, "loginItems.status");
        return currentStatus;
    }
    void registerItem() override
    {
        // Counted before the error check, so a refused attempt still counts.
        ++registrations;
        if (registerError)
            throw *registerError;
        currentStatus = Status::enabled;
    }
    void unregister() override
    {
        ++unregistrations;
        if (unregisterError)
            throw *unregisterError;
        currentStatus = Status::notRegistered;
    }
    void openSystemSettings() override { ++settingsOpened; }

    Status currentStatus = Status::notRegistered;
    // While set, thrown on every call, leaving currentStatus unchanged.
    std::optional<LoginItemError> registerError;
    std::optional<LoginItemError> unregisterError;
    int registrations = 0;
    int unregistrations = 0;
    int settingsOpened = 0;
    CallLog* log = nullptr;
};

} // namespace quillfern
