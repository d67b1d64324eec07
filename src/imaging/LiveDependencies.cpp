#include "imaging/LiveDependencies.h"

#include "imaging/ImageOperations.h"
#include "imaging/LiveScreenshotAnalyzer.h"

namespace quillfern {

AppModelDependencies liveDependencies(std::shared_ptr<PreferenceStore> defaults)
{
    AppModelDependencies dependencies = AppModelDependencies::live(std::move(defaults));
    dependencies.analyzer = LiveScreenshotAnalyzer::live();
    // A stopped scan ends early with CancellationError rather than finishing unseen.
    dependencies.scanWindows = [](const QUrl& fileUrl, std::stop_token stop) {
        return ImageOperations::scan(fileUrl, std::move(stop));
    };
    return dependencies;
}

} // namespace quillfern
