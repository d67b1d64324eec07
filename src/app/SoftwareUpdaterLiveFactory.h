#pragma once

#include "platform/PreferenceStore.h"
#include "platform/SoftwareUpdateComponent.h"

#include <QVariantMap>

#include <memory>

namespace quillfern {

// Makes the program's own update component, started: the feed and key this build carries, the
// live main loop, clock and worker, its windows, and the browser for a download page. `preferences`
// is the store the model keeps its preferences in (one store per file), kept alive with the factory.
SoftwareUpdateComponentFactory liveSoftwareUpdateComponentFactory(std::shared_ptr<PreferenceStore> preferences,
                                                                  QVariantMap bundleInfo);

} // namespace quillfern
