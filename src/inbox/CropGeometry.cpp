/*
 * Works out the crop editor's selection as free functions over rectangles in image pixels.
 * Mapping::of fits and centres the image in the canvas, and dragging and drawing convert through
 * it in each direction. The nudge and shadow functions read the stored selection normalized and
 * return new rectangles. The margins applyShadow returns are the ones removeShadow later takes
 * off. The remaining functions turn bounds into whole numbers and text for the side panel and the
 * screen reader, and read typed text back.
 */
#include "inbox/CropGeometry.h"

#include "imaging/ImageOperations.h"
#include "platform/Localization.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfern::CropGeometry {

namespace {

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

// A coordinate held inside [0, limit]; not a number counts as 0.
double clamped(double value, double limit)
{
    // Written as !(value > 0) so that NaN, like zero and negatives, gives 0, because every
    // comparison with NaN is false.
    if (!(value > 0))
        return 0;
    return std::min(value, limit);
}

} // namespace

Mapping Mapping::of(QSizeF canvas, QSize image)
{
    Mapping mapping;
    // An empty image leaves scale 0 and offset at the origin.
    if (image.width() <= 0 || image.height() <= 0)
        return mapping;
    const double width = image.width();
    const double height = image.height();
    // The smaller ratio makes both sides fit. A 200 by 100 canvas and a 400 by 100 image give
    // min(0.5, 1.0) = 0.5, and the offset centres the spare height at (100 - 50) / 2 = 25.
    mapping.scale = std::max(0.0, std::min(canvas.width() / width, canvas.height() / height));
    mapping.offset = QPointF((canvas.width() - mapping.scale * width) * 0.5, (canvas.height() - mapping.scale * height) * 0.5);
    return mapping;
}

QPointF Mapping::imagePoint(QPointF canvasPoint) const
{
    return QPointF((canvasPoint.x() - offset.x()) / scale, (canvasPoint.y() - offset.y()) / scale);
}

QRectF Mapping::canvasRect(const QRectF& imageRect) const
{
    return QRectF(offset.x() + scale * imageRect.x(), offset.y() + scale * imageRect.y(),
                  std::max(scale * imageRect.width(), 0.0), std::max(scale * imageRect.height(), 0.0));
}

QRectF Mapping::imageFrame(QSize image) const
{
    return canvasRect(QRectF(0, 0, image.width(), image.height()));
}

QRectF dragSelection(const Mapping& mapping, QPointF start, QPointF current, QSize image)
{
    const QPointF from = mapping.imagePoint(start);
    const QPointF to = mapping.imagePoint(current);
    // Each end is clamped on its own, so a drag past the image stops at its edge. min and abs then
    // let the drag run in any direction.
    const double x0 = clamped(from.x(), image.width());
    const double y0 = clamped(from.y(), image.height());
    const double x1 = clamped(to.x(), image.width());
    const double y1 = clamped(to.y(), image.height());
    return ImageOperations::roundedOutward(
        QRectF(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)));
}

QRectF nudgeSelection(const QRectF& selection, Arrow arrow, NudgeModifiers modifiers, QSize image)
{
    const double step = modifiers.shift ? 10 : 1;
    double dx = 0;
    double dy = 0;
    switch (arrow) {
    case Arrow::left:
        dx = -step;
        break;
    case Arrow::right:
        dx = step;
        break;
    case Arrow::up:
        dy = -step;
        break;
    case Arrow::down:
        dy = step;
        break;
    }
    const QRectF r = selection.normalized();
    const double width = image.width();
    const double height = image.height();
    // Option changes only the size. The new width is capped at the room left to the right edge and
    // floored at 1. For an image 100 wide, x 90 and width 8, Shift with the right arrow gives
    // min(18, 10) = 10.
    if (modifiers.option) {
        return QRectF(r.x(), r.y(), std::max(std::min(r.width() + dx, width - r.x()), 1.0),
                      std::max(std::min(r.height() + dy, height - r.y()), 1.0));
    }
    // The new x is held in [0, image width - selection width], and the outer max with 0 keeps a
    // selection wider than the image at 0. For an image 100 wide, x 85 and width 10, Shift with
    // the right arrow gives min(90, 95) = 90.
    return QRectF(std::min(std::max(width - r.width(), 0.0), std::max(r.x() + dx, 0.0)),
                  std::min(std::max(height - r.height(), 0.0), std::max(r.y() + dy, 0.0)), r.width(), r.height());
}

std::optional<ShadowApplied> applyShadow(const QRectF& selection, const WindowShadowMargin& margin, QSize image)
{
    const QRectF s = selection.normalized();
    const QRectF grown(s.x() - margin.left, s.y() - margin.top, s.width() + margin.left + margin.right,
                       s.height() + margin.top + margin.bottom);
    if (!isFinite(grown))
        return std::nullopt;
    // The rectangle is clipped to the image before rounding, so the margins below count only what
    // lies inside it.
    const double left = std::max(grown.x(), 0.0);
    const double top = std::max(grown.y(), 0.0);
    const double right = std::min(grown.x() + grown.width(), double(image.width()));
    const double bottom = std::min(grown.y() + grown.height(), double(image.height()));
    // Wholly outside the image: no part of it to grow, and no margin that could be taken off again.
    if (!(right > left) || !(bottom > top))
        return std::nullopt;
    const QRectF r = ImageOperations::roundedOutward(QRectF(left, top, right - left, bottom - top));
    WindowShadowMargin applied;
    // Margins are measured against the rounded, clipped rectangle. A selection at x 3 with a left
    // margin of 10 grows to x -7, is clipped to 0, and records a left margin of 3.
    applied.left = std::max(s.x() - r.x(), 0.0);
    applied.top = std::max(s.y() - r.y(), 0.0);
    applied.right = std::max(r.x() + r.width() - (s.x() + s.width()), 0.0);
    applied.bottom = std::max(r.y() + r.height() - (s.y() + s.height()), 0.0);
    applied.source = margin.source;
    return ShadowApplied{r, applied};
}

QRectF removeShadow(const QRectF& selection, const WindowShadowMargin& applied)
{
    const QRectF s = selection.normalized();
    // Width and height are floored at 1, so margins larger than the selection leave a 1-pixel
    // rectangle at the shifted origin.
    return QRectF(s.x() + applied.left, s.y() + applied.top, std::max(s.width() - applied.left - applied.right, 1.0),
                  std::max(s.height() - applied.top - applied.bottom, 1.0));
}

std::int64_t wholeNumber(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is the first double past the range; -2^63 is its last.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    // Inside the range the cast truncates toward zero, so 12.9 gives 12 and -12.9 gives -12.
    return static_cast<std::int64_t>(value);
}

QString accessibilityValue(const QRectF& selection)
{
    // normalized() turns a negative width or height positive, so the values read out describe the
    // rectangle as drawn.
    const QRectF r = selection.normalized();
    //: VoiceOver value of the crop area in the crop editor. The numbers are, in order, the crop’s X and Y position from the image’s top-left corner, its width, and its height, all in pixels.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "X %lld, Y %lld, width %lld, height %lld"),
                     {static_cast<long long>(wholeNumber(r.x())), static_cast<long long>(wholeNumber(r.y())),
                      static_cast<long long>(wholeNumber(r.width())), static_cast<long long>(wholeNumber(r.height()))});
}

std::optional<double> parseBound(const QString& text, const QLocale& locale)
{
    bool ok = false;
    // Trimming lets an entry with surrounding spaces still read as a number.
    const double value = locale.toDouble(text.trimmed(), &ok);
    // The locale also reads "inf" and "nan"; a bound has to be a number the editor can work with.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatBound(double value, const QLocale& locale)
{
    // The 'f' format with 0 decimals rounds to a whole number, so 1234.6 shows as 1,235 in an
    // English locale.
    return locale.toString(value, 'f', 0);
}

} // namespace quillfern::CropGeometry
