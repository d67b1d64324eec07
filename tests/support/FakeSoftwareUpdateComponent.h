#pragma once

#include "platform/SoftwareUpdateComponent.h"

#include <atomic>
#include <memory>

namespace quillfern {

// A software-update component that does nothing by itself: a test sets its flags (emitting their
// change signals on the calling thread, any thread) and sends its notices through `delegate`.
// Counts the checks it was asked for and records the automatic setting the program gave it.
class FakeSoftwareUpdateComponent final : public SoftwareUpdateComponent {
public:
    explicit FakeSoftwareUpdateComponent(Delegate& notices)
        : delegate(notices)
    {
    }

    void checkForUpdates() override { ++checks; }
    bool canCheckForUpdates() const override { return canCheck.load(); }
    bool automaticallyChecksForUpdates() const override { return automatic.load(); }
    void setAutomaticallyChecksForUpdates(bool value) override
    {
        ++automaticSettings;
        changeAutomatic(value);
    }

    // The component's own changes, each with its change signal.
    void changeCanCheck(bool value)
    {
        canCheck = value;
        emit canCheckForUpdatesChanged(value);
    }
    void changeAutomatic(bool value)
    {
        automatic = value;
        emit automaticallyChecksForUpdatesChanged(value);
    }

    Delegate& delegate;
    std::atomic<bool> canCheck{true};
    std::atomic<bool> automatic{true};
    int checks = 0;
    int automaticSettings = 0;
};

// A factory of fake components that keeps a pointer to the last one made and counts what it made.
struct FakeSoftwareUpdateComponentFactory {
    FakeSoftwareUpdateComponent* made = nullptr;
    int count = 0;
    bool canCheck = true;
    bool automatic = true;

    SoftwareUpdateComponentFactory factory()
    {
        return [this](SoftwareUpdateComponent::Delegate& delegate) {
            auto component = std::make_unique<FakeSoftwareUpdateComponent>(delegate);
            component->canCheck = canCheck;
            component->automatic = automatic;
            made = component.get();
            ++count;
            return std::unique_ptr<SoftwareUpdateComponent>(std::move(component));
        };
    }
};

} // namespace quillfern
