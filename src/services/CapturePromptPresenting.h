#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace quillfern {

class AppModel;
struct ScreenshotItem;

// One display as the popup sees it: its whole frame and the part not covered by panels and docks,
// in global screen coordinates.
struct PanelScreen {
    QRectF frame;
    QRectF visibleFrame;

    friend bool operator==(const PanelScreen&, const PanelScreen&) = default;
};

// The displays and the pointer, for placing the popup. The first screen anchors global coordinates.
class PanelScreenProviding {
public:
    virtual ~PanelScreenProviding() = default;

    virtual std::vector<PanelScreen> screens() const = 0;
    virtual std::optional<PanelScreen> mainScreen() const = 0;
    virtual QPointF mouseLocation() const = 0;
};

// The floating decision popup, as the model drives it. Main thread only.
class CapturePromptPresenting {
public:
    virtual ~CapturePromptPresenting() = default;

    // True while the person is using the popup: it has keyboard focus or the pointer is over its card.
    virtual bool isUserEngaged() const = 0;
    // Shows the popup for the record, or refreshes it when it is already shown. The model is held weakly.
    virtual void show(const ScreenshotItem& item, AppModel* model) = 0;
    // Hides the popup and gives focus back to the application that had it.
    virtual void hide() = 0;
    // Gives the visible popup keyboard focus.
    virtual void focus() = 0;
};

} // namespace quillfern
