#pragma once

#include "services/AppModelDependencies.h"

namespace quillfern {

// The program's live dependencies: AppModelDependencies::live() of the services layer, plus the
// analyzer and the window scan, which live in this layer. The popup's presenter is set by the
// popup. Main thread; once. `defaults` as AppModelDependencies::live takes it.
AppModelDependencies liveDependencies(std::shared_ptr<PreferenceStore> defaults = {});

} // namespace quillfern
