/*
 * Assembles the real environment. The clock, loop and runner are borrowed and must outlive it. One
 * X11 window system is shared by the windows field and the appearance reader, beside a fresh
 * clipboard and screen provider and the plain file-probe functions. fileLooks stays null, so file
 * looks run on runner.
 */
#include "popup/CapturePromptEnvironment.h"

#include "imaging/ThumbnailLoader.h"
#include "model/AppModel.h"
#include "platform/X11WindowSystem.h"
#include "watcher/FileProbes.h"
#include "watcher/ScreenCaptureAttributes.h"

#include <QDesktopServices>

namespace quillfern {

CapturePromptEnvironment CapturePromptEnvironment::live(Clock& clock, MainLoop& loop, BackgroundRunner& runner)
{
    CapturePromptEnvironment environment;
    environment.clock = &clock;
    environment.loop = &loop;
    environment.runner = &runner;
    auto windows = std::make_shared<X11WindowSystem>();
    environment.windows = windows;
    environment.pasteboard = std::make_shared<LivePasteboard>();
    environment.screens = std::make_shared<LivePanelScreens>();
    environment.coordinates = [] { return LivePanelScreens::coordinates(); };
    // The lambda holds its own reference to the window system, so the system stays alive as long
    // as this function does.
    environment.appearance = [windows] { return Appearance::live(*windows); };
    environment.isDataless = isDatalessFile;
    environment.readPixelSize = ThumbnailLoader::pixelSize;
    environment.captureRect = screenCaptureGlobalRect;
    environment.openFile = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return environment;
}

CapturePromptEnvironment CapturePromptEnvironment::live(const AppModel& model)
{
    const AppModel::Runtime& runtime = model.runtime();
    CapturePromptEnvironment environment = live(*runtime.clock, *runtime.loop, *runtime.runner);
    // The model's test replaces isDatalessFile only when it is set; an empty one keeps the
    // default.
    if (model.dependencies().isDataless)
        environment.isDataless = model.dependencies().isDataless;
    return environment;
}

} // namespace quillfern
