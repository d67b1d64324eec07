/*
 * Connects an update component to the shared model. start() runs its body once: it makes the
 * component through the factory, installs the model's two commands, observes the component's two
 * signals and copies in its current values. Component callbacks may arrive on any thread.
 * performOnMain runs them at once on the main thread, or otherwise posts them through the main
 * loop, guarded by a QPointer so they do nothing once the updater is destroyed. Shown update
 * windows and alerts raise the activation policy, and the end of the interaction repays it.
 */
#include "app/SoftwareUpdater.h"

#include "platform/LiveMainLoop.h"
#include "platform/MainLoop.h"
#include "platform/MainThread.h"

#include <QPointer>

namespace quillfern {

namespace {

// shared() copies this factory when it first builds the updater, so configureShared must come
// before that first call; later changes never reach it.
SoftwareUpdateComponentFactory& sharedFactory()
{
    static SoftwareUpdateComponentFactory factory;
    return factory;
}

} // namespace

SoftwareUpdater::SoftwareUpdater(SoftwareUpdateModel& model, MainLoop& mainLoop,
                                 SoftwareUpdateComponentFactory makeComponent, QObject* parent)
    : QObject(parent)
    , model_(model)
    , mainLoop_(mainLoop)
    , makeComponent_(std::move(makeComponent))
{
}

// Has an empty factory, so start() only marks this updater started and leaves the model untouched.
SoftwareUpdater::SoftwareUpdater(SoftwareUpdateModel& model, QObject* parent)
    : SoftwareUpdater(model, LiveMainLoop::shared(), {}, parent)
{
}

SoftwareUpdater::~SoftwareUpdater()
{
    // No delivery may reach a half-destroyed updater: the observations end before the component goes.
    for (const QMetaObject::Connection& observation : observations_)
        QObject::disconnect(observation);
    // The model's automatic-check action holds a QPointer to the component, so after this reset
    // the action does nothing.
    controller_.reset();
}

void SoftwareUpdater::configureShared(SoftwareUpdateComponentFactory makeComponent)
{
    assertMainThread();
    sharedFactory() = std::move(makeComponent);
}

SoftwareUpdater& SoftwareUpdater::shared()
{
    assertMainThread();
    // Kept for the life of the process.
    static SoftwareUpdater* const updater =
        new SoftwareUpdater(SoftwareUpdateModel::shared(), LiveMainLoop::shared(), sharedFactory());
    return *updater;
}

void SoftwareUpdater::start()
{
    assertMainThread();
    // Set before the factory runs, so a missing factory or a null component is not tried again.
    if (started_)
        return;
    started_ = true;
    if (!makeComponent_)
        return;
    controller_ = makeComponent_(*this);
    // With no component, the model keeps false flags and no actions.
    if (!controller_)
        return;

    QPointer<SoftwareUpdater> self(this);
    // QPointers rather than raw pointers: the long-lived model may keep these commands after the
    // updater or the component is gone, and they then do nothing.
    model_.setCheckForUpdatesAction([self] {
        if (self)
            self->checkForUpdates();
    });
    QPointer<SoftwareUpdateComponent> component(controller_.get());
    model_.setSetChecksForUpdatesAutomaticallyAction([component](bool checks) {
        if (component)
            component->setAutomaticallyChecksForUpdates(checks);
    });

    // Direct connections: the signals may come on any thread, and each delivery goes to the main
    // thread on its own. Connected before the current values are read, so no change falls between.
    observations_.push_back(QObject::connect(controller_.get(), &SoftwareUpdateComponent::canCheckForUpdatesChanged,
                                             [this](bool canCheck) { deliverCanCheck(canCheck); }));
    observations_.push_back(
        QObject::connect(controller_.get(), &SoftwareUpdateComponent::automaticallyChecksForUpdatesChanged,
                         [this](bool checks) { deliverAutomaticChecks(checks); }));
    // Availability is copied once here; the connected signals cover only the other two values.
    if (model_.isAvailable() != controller_->isAvailable())
        model_.setAvailable(controller_->isAvailable());
    // Current values take the same path as signal deliveries; start() runs on the main thread, so
    // they apply at once.
    deliverCanCheck(controller_->canCheckForUpdates());
    deliverAutomaticChecks(controller_->automaticallyChecksForUpdates());
}

void SoftwareUpdater::deliverCanCheck(bool canCheck)
{
    performOnMain([this, canCheck] {
        // Compared first, so a repeated value from the component leaves the model as it is.
        if (model_.canCheckForUpdates() != canCheck)
            model_.setCanCheckForUpdates(canCheck);
    });
}

void SoftwareUpdater::deliverAutomaticChecks(bool checks)
{
    performOnMain([this, checks] {
        if (model_.checksForUpdatesAutomatically() != checks)
            model_.setChecksForUpdatesAutomatically(checks);
    });
}

void SoftwareUpdater::checkForUpdates()
{
    assertMainThread();
    // The raise happens now, while the check and the activation run on a later turn of the main
    // loop, and only if the updater still exists.
    activationPolicy_.raise();
    QPointer<SoftwareUpdater> self(this);
    mainLoop_.post([self] {
        if (!self)
            return;
        if (self->controller_)
            self->controller_->checkForUpdates();
        applicationActivation().activate();
    });
}

void SoftwareUpdater::performOnMain(std::function<void()> fn)
{
    // On the main thread fn runs before performOnMain returns.
    if (isMainThread()) {
        fn();
        return;
    }
    QPointer<SoftwareUpdater> self(this);
    mainLoop_.post([self, fn = std::move(fn)] {
        if (self)
            fn();
    });
}

void SoftwareUpdater::updaterWillRelaunchApplication()
{
    // Written only on the main thread, whichever thread reports it; an abort sets it back to
    // false.
    performOnMain([this] { isInstallingUpdate_ = true; });
}

void SoftwareUpdater::updaterDidAbortWithError()
{
    performOnMain([this] { isInstallingUpdate_ = false; });
}

void SoftwareUpdater::userInterfaceWillShowUpdate()
{
    // One raise for each update window or alert; the matching repay comes in
    // userInterfaceWillEndInteraction.
    performOnMain([this] { activationPolicy_.raise(); });
}

void SoftwareUpdater::userInterfaceWillShowModalAlert()
{
    performOnMain([this] { activationPolicy_.raise(); });
}

void SoftwareUpdater::userInterfaceWillEndInteraction()
{
    performOnMain([this] { activationPolicy_.repay(); });
}

} // namespace quillfern
