#pragma once

#include "platform/Appearance.h"
#include "platform/BackgroundRunner.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Pasteboard.h"
#include "platform/WindowSystem.h"
#include "popup/LivePanelScreens.h"
#include "popup/MeasuredImage.h"
#include "services/CapturePromptPresenting.h"

#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillfern {

class AppModel;

// What the popup runs on and reaches beside the model: the loop, clocks and worker threads the
// model runs on too, the desktop's windows and screens, the clipboard, and the file probes. The
// panel controller is made with one; its panel and card use it for as long as the controller
// lives. Tests replace any part.
struct CapturePromptEnvironment {
    Clock* clock = nullptr;
    MainLoop* loop = nullptr;
    BackgroundRunner* runner = nullptr;
    // Where the screenshot's file is looked at before and while the popup shows it (its size, where
    // it was taken): `runner` when none.
    BackgroundRunner* fileLooks = nullptr;
    std::shared_ptr<WindowSystem> windows;
    // The general clipboard the card hands to Copy and Copy Text.
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<PanelScreenProviding> screens;
    // How the screens' panel coordinates map to Qt's, read afresh for every placement.
    std::function<PanelCoordinates()> coordinates;
    // The display settings the popup follows, read when the panel is made and whenever it is shown.
    std::function<Appearance()> appearance;
    DatalessTest isDataless;
    PixelSizeReader readPixelSize;
    // Where a screenshot was taken, as its file records it (origin at the top left of the first
    // screen); none when it does not say.
    std::function<std::optional<QRectF>(const QUrl&)> captureRect;
    // Opens a file with the desktop's handler for its type (Share).
    std::function<bool(const QUrl&)> openFile;

    // The live set on the model's runtime: the X11 window layer, the desktop's screens and
    // clipboard, the file probes. Main thread, after the application object exists.
    static CapturePromptEnvironment live(Clock& clock, MainLoop& loop, BackgroundRunner& runner);
    // The same on the runtime `model` runs on.
    static CapturePromptEnvironment live(const AppModel& model);
};

} // namespace quillfern
