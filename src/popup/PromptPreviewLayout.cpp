#include "popup/PromptPreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace quillfern {
namespace {

bool hasArea(const std::optional<QSize>& size)
{
    return size && size->width() > 0 && size->height() > 0;
}

// Zero for a negative inset or one that is not a number (a box of infinite size).
double inset(double room)
{
    return room > 0 ? room : 0;
}

} // namespace

double previewHeight(const std::optional<QSize>& pixelSize)
{
    if (!hasArea(pixelSize))
        return kDefaultPreviewHeight;
    // std::round takes halves away from zero: 229.5 is 230.
    const double fitted = std::round(kPreviewWidth * pixelSize->height() / static_cast<double>(pixelSize->width()));
    return std::clamp(fitted, kMinimumPreviewHeight, kMaximumPreviewHeight);
}

PromptPreviewLayout layoutMetrics(const std::optional<QSize>& pixelSize, double boxWidth, double boxHeight)
{
    // The round controls are 28 points, kept 8 points from the picture or the box.
    constexpr double control = 28;
    constexpr double gap = 8;
    constexpr double sideRoom = 112;
    constexpr double topRoom = 44;

    PromptPreviewLayout layout;
    layout.imageWidth = boxWidth;
    layout.imageHeight = boxHeight;
    if (hasArea(pixelSize)) {
        const double width = pixelSize->width();
        const double height = pixelSize->height();
        const double scale = std::min(boxWidth / width, boxHeight / height);
        layout.imageWidth = std::round(scale * width);
        layout.imageHeight = std::round(scale * height);
    }
    layout.horizontalInset = inset((boxWidth - layout.imageWidth) / 2);
    layout.verticalInset = inset((boxHeight - layout.imageHeight) / 2);

    if (layout.horizontalInset >= sideRoom) {
        layout.actionsTop = layout.verticalInset;
        layout.actionsTrailing = gap;
    } else if (layout.verticalInset >= topRoom) {
        layout.actionsTop = layout.verticalInset - gap - control;
        layout.actionsTrailing = layout.horizontalInset;
    } else {
        layout.actionsTop = layout.verticalInset + gap;
        layout.actionsTrailing = layout.horizontalInset + gap;
    }
    layout.noticeBottom = layout.verticalInset + gap;
    return layout;
}

} // namespace quillfern
