#include "inbox/CropImageLevels.h"

#include <algorithm>
#include <cmath>

namespace quillfern {

namespace {

// Copies stop once the next one would be smaller than this on a side: below it the canvas and
// the preview never need fewer pixels.
constexpr int kSmallestSide = 128;
constexpr int kMostLevels = 6;

} // namespace

CropImageLevels::CropImageLevels(QImage full)
{
    if (full.isNull())
        return;
    // The full image stays exactly as decoded: the actions crop it. The copies take the format
    // the painter scales and draws fastest.
    const QImage::Format fast = full.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    levels_.push_back(std::move(full));
    while (static_cast<int>(levels_.size()) < kMostLevels) {
        const QImage last = levels_.back().format() == fast ? levels_.back() : levels_.back().convertToFormat(fast);
        const QSize half(last.width() / 2, last.height() / 2);
        if (half.width() < kSmallestSide || half.height() < kSmallestSide)
            break;
        levels_.push_back(last.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

QImage CropImageLevels::scaledArea(const QRect& area, QSize target) const
{
    if (isNull() || target.isEmpty() || area.isEmpty())
        return {};
    const QRect inside = area.intersected(full().rect());
    if (inside.isEmpty())
        return {};
    // The smallest copy whose part for the area is still at least as large as the target.
    std::size_t chosen = 0;
    for (std::size_t level = 1; level < levels_.size(); ++level) {
        const double factor = double(levels_[level].width()) / full().width();
        if (inside.width() * factor < target.width() || inside.height() * factor < target.height())
            break;
        chosen = level;
    }
    const QImage& source = levels_[chosen];
    const double fx = double(source.width()) / full().width();
    const double fy = double(source.height()) / full().height();
    const int left = static_cast<int>(std::floor(inside.left() * fx));
    const int top = static_cast<int>(std::floor(inside.top() * fy));
    const int right = std::min(source.width(), static_cast<int>(std::ceil((inside.left() + inside.width()) * fx)));
    const int bottom = std::min(source.height(), static_cast<int>(std::ceil((inside.top() + inside.height()) * fy)));
    const QRect part(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
    // A whole copy needs no cut: scaled straight from the shared pixels.
    const QImage cut = part == source.rect() ? source : source.copy(part);
    if (cut.size() == target)
        return cut;
    return cut.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize fittedSize(QSize content, QSize box)
{
    if (content.isEmpty() || box.isEmpty())
        return {};
    const double scale = std::min(double(box.width()) / content.width(), double(box.height()) / content.height());
    return QSize(std::max(1, static_cast<int>(std::lround(content.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(content.height() * scale))));
}

} // namespace quillfern
