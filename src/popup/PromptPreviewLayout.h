#pragma once

#include <QSize>

#include <optional>

namespace quillfern {

// The preview area inside the card is 408 wide; its height follows the screenshot's shape.
inline constexpr double kPreviewWidth = 408;
// Its height when the screenshot's size is unknown (missing, evicted or unreadable files).
inline constexpr double kDefaultPreviewHeight = 160;
inline constexpr double kMinimumPreviewHeight = 96;
inline constexpr double kMaximumPreviewHeight = 230;

// The preview area's height for a screenshot of this upright pixel size: the height that shows
// it 408 wide, rounded and held between 96 and 230; 160 when the size is unknown or empty.
double previewHeight(const std::optional<QSize>& pixelSize);

// Where the picture and its overlays go inside the preview box.
struct PromptPreviewLayout {
    double horizontalInset = 0; // beside the picture, on each side
    double verticalInset = 0;   // above and below it
    double imageWidth = 0;
    double imageHeight = 0;
    double actionsTop = 0;      // from the box's top to the row of round controls
    double actionsTrailing = 0; // from the box's trailing edge to that row
    double noticeBottom = 0;    // from the box's bottom to the notice capsule

    friend bool operator==(const PromptPreviewLayout&, const PromptPreviewLayout&) = default;
};

// The picture fitted into the box (whole points), centred; the 28-point controls beside it when
// the side margin has room for them, else above it, else inside its top-trailing corner; the
// notice 8 points above the picture's lower edge. An unknown or empty size fills the box.
PromptPreviewLayout layoutMetrics(const std::optional<QSize>& pixelSize, double boxWidth, double boxHeight);

} // namespace quillfern
