#pragma once

#include "app/SoftwareUpdateModel.h"
#include "platform/ActivationPolicy.h"
#include "platform/SoftwareUpdateComponent.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quillfern {

class MainLoop;

// The program's side of the software-update component: it starts the component once launching has
// finished, mirrors the component's two flags into a SoftwareUpdateModel, forwards the person's
// commands, lends the regular policy to the component's windows and notes when an update is being
// installed, so that quitting then is not held up by the quit confirmation.
//
// Main thread, except the component's notices and change signals, which may come on any thread:
// each is handed to the main thread (performOnMain) before it touches any state.
class SoftwareUpdater final : public QObject, private SoftwareUpdateComponent::Delegate {
    Q_OBJECT
public:
    // `makeComponent` makes the component, started, when start() runs.
    SoftwareUpdater(SoftwareUpdateModel& model, MainLoop& mainLoop, SoftwareUpdateComponentFactory makeComponent,
                    QObject* parent = nullptr);
    // An updater without a component, on the live main loop: it starts, but nothing can be checked.
    explicit SoftwareUpdater(SoftwareUpdateModel& model, QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    // The composition root's component factory for shared(); called once, before shared() is first used.
    static void configureShared(SoftwareUpdateComponentFactory makeComponent);
    // The program's updater over SoftwareUpdateModel::shared() and the live main loop, made on first
    // use. Without a configured factory it never makes a component, so nothing can be checked.
    static SoftwareUpdater& shared();

    // Starts the component, once per process: fills the model's actions, then follows the component's
    // two flags, their current values first.
    void start();
    bool hasStarted() const { return started_; }

    // A check the person asked for: the regular policy now, the component asked on the next turn, then
    // the application activated. The component's end-of-interaction notice gives the policy back.
    void checkForUpdates();

    // Runs `fn` at once on the main thread; from another thread it runs on a later turn of the main
    // loop, unless this updater is gone by then. Any thread.
    void performOnMain(std::function<void()> fn);

    // From the component's notice that it will relaunch the program to install an update until an
    // update attempt is aborted. Our component never relaunches the program, so it stays false there.
    bool isInstallingUpdate() const { return isInstallingUpdate_; }

    SoftwareUpdateModel& model() const { return model_; }
    SoftwareUpdateComponent* controller() const { return controller_.get(); }
    int observationCount() const { return static_cast<int>(observations_.size()); }
    const ActivationPolicyLoan& activationPolicy() const { return activationPolicy_; }

private:
    void updaterWillRelaunchApplication() override;
    void updaterDidAbortWithError() override;
    void userInterfaceWillShowUpdate() override;
    void userInterfaceWillShowModalAlert() override;
    void userInterfaceWillEndInteraction() override;

    void deliverCanCheck(bool canCheck);
    void deliverAutomaticChecks(bool checks);

    SoftwareUpdateModel& model_;
    MainLoop& mainLoop_;
    SoftwareUpdateComponentFactory makeComponent_;
    std::unique_ptr<SoftwareUpdateComponent> controller_;
    std::vector<QMetaObject::Connection> observations_;
    ActivationPolicyLoan activationPolicy_;
    bool started_ = false;
    bool isInstallingUpdate_ = false;
};

} // namespace quillfern
