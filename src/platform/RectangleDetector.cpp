#include "platform/RectangleDetector.h"

namespace quillfern {

std::vector<QRectF> LiveRectangleDetector::detectRectangles(const QImage&, const Request&) const
{
    return {};
}

const RectangleDetector& liveRectangleDetector()
{
    static const LiveRectangleDetector detector;
    return detector;
}

} // namespace quillfern
