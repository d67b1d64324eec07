#include "app/SoftwareUpdater.h"

#include "platform/MainThread.h"

namespace quillfern {

SoftwareUpdater::SoftwareUpdater(SoftwareUpdateModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
{
}

SoftwareUpdater& SoftwareUpdater::shared()
{
    assertMainThread();
    // Kept for the life of the process.
    static SoftwareUpdater* const updater = new SoftwareUpdater(SoftwareUpdateModel::shared());
    return *updater;
}

void SoftwareUpdater::start()
{
    assertMainThread();
    // The component itself is made here once the software-update work lands.
    started_ = true;
}

} // namespace quillfern
