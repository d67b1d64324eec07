#pragma once

#include "services/CapturePromptPresenting.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace quillfern {

// Qt places screens on a virtual desktop with y growing downwards; the popup's placement works
// with the origin at the bottom left of the first screen and y growing upwards. `anchor` is the
// first screen's Qt geometry. Each value crosses between the two once, here.
struct PanelCoordinates {
    QRectF anchor;

    QRectF fromQt(const QRectF& rect) const;
    QPointF fromQt(QPointF point) const;
    // A placed frame as a window geometry, its edges rounded to whole pixels.
    QRect toQt(const QRectF& rect) const;
};

// The displays and the pointer as Qt reports them, in panel coordinates. The first screen is
// Qt's primary screen, which is also the main one. Main thread (reads QGuiApplication).
class LivePanelScreens final : public PanelScreenProviding {
public:
    std::vector<PanelScreen> screens() const override;
    std::optional<PanelScreen> mainScreen() const override;
    QPointF mouseLocation() const override;

    // The coordinates of the current screen arrangement.
    static PanelCoordinates coordinates();
};

} // namespace quillfern
