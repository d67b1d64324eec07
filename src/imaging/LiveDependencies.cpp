#include "imaging/LiveDependencies.h"

#include "imaging/ImageOperations.h"
#include "imaging/LiveScreenshotAnalyzer.h"

namespace quillfern {

AppModelDependencies liveDependencies()
{
    AppModelDependencies dependencies = AppModelDependencies::live();
    dependencies.analyzer = LiveScreenshotAnalyzer::live();
    dependencies.scanWindows = [](const QUrl& fileUrl, std::stop_token) { return ImageOperations::scan(fileUrl); };
    return dependencies;
}

} // namespace quillfern
