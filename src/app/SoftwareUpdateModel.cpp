/*
 * Holds the update flags and the two commands that the updater installs, which the menus and
 * Settings read. Each flag setter gives assignObserved its field and that property's own changed
 * signal. The action setters assert the main thread before storing.
 */
#include "app/SoftwareUpdateModel.h"

#include "platform/MainThread.h"
#include "platform/Observable.h"

namespace quillfern {

SoftwareUpdateModel::SoftwareUpdateModel(QObject* parent)
    : QObject(parent)
{
}

SoftwareUpdateModel& SoftwareUpdateModel::shared()
{
    // Asserted on every call, so the one instance is made and used only on the main thread.
    assertMainThread();
    // Kept for the life of the process.
    static SoftwareUpdateModel* const model = new SoftwareUpdateModel;
    return *model;
}

void SoftwareUpdateModel::setAvailable(bool available)
{
    // Each setter pairs its field with that property's own changed signal; passing another
    // property's signal would leave this property's observers stale.
    assignObserved(this, isAvailable_, available, &SoftwareUpdateModel::isAvailableChanged);
}

void SoftwareUpdateModel::setCanCheckForUpdates(bool canCheck)
{
    assignObserved(this, canCheckForUpdates_, canCheck, &SoftwareUpdateModel::canCheckForUpdatesChanged);
}

void SoftwareUpdateModel::setChecksForUpdatesAutomatically(bool checks)
{
    assignObserved(this, checksForUpdatesAutomatically_, checks,
                   &SoftwareUpdateModel::checksForUpdatesAutomaticallyChanged);
}

void SoftwareUpdateModel::setCheckForUpdatesAction(Action action)
{
    assertMainThread();
    // Replaces any earlier action; the updater installs it in start(), which runs its body once.
    checkForUpdatesAction_ = std::move(action);
}

void SoftwareUpdateModel::setSetChecksForUpdatesAutomaticallyAction(SetAction action)
{
    assertMainThread();
    setChecksForUpdatesAutomaticallyAction_ = std::move(action);
}

} // namespace quillfern
