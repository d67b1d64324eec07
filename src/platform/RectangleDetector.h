#pragma once

#include <QImage>
#include <QRectF>

#include <vector>

namespace quillfern {

// A detector of rectangular shapes in an image. The window detector asks it once per detection and
// uses what it finds only to order candidates whose scores are exactly equal.
class RectangleDetector {
public:
    // What the window detector asks for.
    struct Request {
        double minimumAspectRatio = 0.1;
        double maximumAspectRatio = 1.0;
        double minimumSize = 0.05;
        double minimumConfidence = 0.1;
        int maximumObservations = 30;
        double quadratureToleranceDegrees = 30.0;
    };

    virtual ~RectangleDetector() = default;

    // Bounding boxes of the rectangles found, normalized to 0 … 1 with the origin at the
    // bottom-left corner of the image, in the detector's order. May throw on failure.
    virtual std::vector<QRectF> detectRectangles(const QImage& image, const Request& request) const = 0;
};

// Linux has no system rectangle detector. This one finds none, which leaves exact score ties in
// the order the candidates were found.
class LiveRectangleDetector final : public RectangleDetector {
public:
    std::vector<QRectF> detectRectangles(const QImage& image, const Request& request) const override;
};

// The process-wide live detector.
const RectangleDetector& liveRectangleDetector();

} // namespace quillfern
