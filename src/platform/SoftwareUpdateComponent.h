#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace quillfern {

// The software-update component as the program sees it: it decides when to check, asks the person
// before anything happens, and tells the program what it is about to do. Its values and notices
// may arrive on any thread; whoever listens hands them to the main thread before touching state.
class SoftwareUpdateComponent : public QObject {
    Q_OBJECT
public:
    // What the component tells the program. Any thread.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The component will relaunch the program to install an update.
        virtual void updaterWillRelaunchApplication() = 0;
        // An update attempt ended with an error (a check that failed or was refused included).
        virtual void updaterDidAbortWithError() = 0;
        // The component is about to show the person an update.
        virtual void userInterfaceWillShowUpdate() = 0;
        // The component is about to show a modal alert.
        virtual void userInterfaceWillShowModalAlert() = 0;
        // The component's interaction with the person about an update is about to end.
        virtual void userInterfaceWillEndInteraction() = 0;
    };

    using QObject::QObject;

    // Whether this copy can look for updates at all: a build without the feed's key (a distribution's,
    // updated by its package manager) never can. Fixed for the component's life.
    virtual bool isAvailable() const { return true; }
    // A check the person asked for; what it shows is the component's own.
    virtual void checkForUpdates() = 0;
    // Whether a check can start now.
    virtual bool canCheckForUpdates() const = 0;
    // Whether the component checks by itself.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool checks);
};

// Makes the component, started, with `delegate` for its notices; the delegate outlives it.
using SoftwareUpdateComponentFactory =
    std::function<std::unique_ptr<SoftwareUpdateComponent>(SoftwareUpdateComponent::Delegate& delegate)>;

} // namespace quillfern
