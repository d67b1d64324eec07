#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

namespace quillfern {

// The decoded screenshot with a few smaller copies of it, each half the size of the one before,
// made once after the decode (off the main thread: they take a while for a large screenshot). The
// canvas and the preview draw from the smallest copy that still gives them enough pixels, so a
// redraw or a drag step costs about the same for a 6K screenshot as for a small one. Copy, Save
// and Replace always crop the full image. A plain value; copies share the pixels.
class CropImageLevels {
public:
    CropImageLevels() = default;
    explicit CropImageLevels(QImage full);

    bool isNull() const { return levels_.empty(); }
    const QImage& full() const { return levels_.front(); }
    QSize size() const { return isNull() ? QSize() : full().size(); }
    int levelCount() const { return static_cast<int>(levels_.size()); }

    // `area` of the full image (whole pixels, inside it) scaled to `target` device pixels, from the
    // smallest copy that has at least as many pixels for it. A null image for an empty target or area.
    QImage scaledArea(const QRect& area, QSize target) const;

private:
    // [0] is the full image; each next one half as wide and high.
    std::vector<QImage> levels_;
};

// The largest size of `content`'s shape that fits in `box` (scaled up as well as down), at least
// 1 by 1; empty for an empty content or box.
QSize fittedSize(QSize content, QSize box);

} // namespace quillfern
