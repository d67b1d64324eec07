/*
 * Assembles the live Runtime from the caller's clock, the shared main loop, wake source and system
 * events, and one shared background runner.
 */
#include "model/AppModel.h"

#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/SystemEvents.h"
#include "platform/SystemWakeSource.h"

namespace quillfern {

AppModel::Runtime AppModel::Runtime::live(Clock& clock)
{
    // One runner is passed whole and also gives the writer, folder-look and journal lanes.
    LiveBackgroundRunner& pool = LiveBackgroundRunner::shared();
    return Runtime{&clock,
                   &LiveMainLoop::shared(),
                   &pool,
                   &SystemWakeSource::shared(),
                   &SystemEvents::shared(),
                   &pool.lane(LiveBackgroundRunner::Lane::writer),
                   &pool.lane(LiveBackgroundRunner::Lane::folderLooks),
                   &pool.lane(LiveBackgroundRunner::Lane::journal)};
}

} // namespace quillfern
